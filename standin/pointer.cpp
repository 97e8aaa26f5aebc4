// The mouse as the system handles it for the host's windows: the cursor it shows and the move
// loop a press on a caption starts.
#include "standin/state.h"

namespace standin::detail {

void setDefaultCursor(HWND window, LRESULT hitTest) {
  auto [d, lock] = lockedDesktop();
  HCURSOR cursor = asHandle<HCURSOR>(kArrowCursor);
  if (hitTest == HTCLIENT) {
    const Window* record = liveWindow(d, window);
    auto windowClass =
        record != nullptr ? d.classes.find(record->record.className) : d.classes.end();
    if (windowClass != d.classes.end()) cursor = windowClass->second.registered.hCursor;
  }
  d.cursor = cursor;
}

void startMoveLoop(HWND window) {
  {
    auto [d, lock] = lockedDesktop();
    const Window* record = liveWindow(d, window);
    if (record == nullptr || d.moveLoop) return;
    d.moveLoop = MoveLoop{window, d.pointer, record->record.rect};
  }
  callProcedure(window, WM_ENTERSIZEMOVE, 0, 0);
}

}  // namespace standin::detail

using namespace standin::detail;

HCURSOR SetCursor(HCURSOR cursor) {
  auto [d, lock] = lockedDesktop();
  HCURSOR previous = d.cursor;
  d.cursor = cursor;
  return previous;
}
