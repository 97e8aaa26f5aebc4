#include "overlay/desktop_change.h"

#include "overlay/placement.h"

bool indicatorEventFor(DWORD event, HWND window, LONG objectId, LONG childId, IndicatorEvent& out) {
  // Carets, scroll bars and other parts of a window raise the same events under its handle.
  if (objectId != OBJID_WINDOW || childId != CHILDID_SELF || window == nullptr) return false;
  IndicatorEventKind kind = IndicatorEventKind::ForegroundChanged;
  switch (event) {
    case EVENT_SYSTEM_FOREGROUND:
      kind = IndicatorEventKind::ForegroundChanged;
      break;
    case EVENT_SYSTEM_MINIMIZESTART:
      kind = IndicatorEventKind::WindowMinimizing;
      break;
    case EVENT_OBJECT_DESTROY:
      kind = IndicatorEventKind::WindowDestroyed;
      break;
    default:
      return false;
  }
  out = IndicatorEvent{kind};
  out.window = window;
  return true;
}

void followDesktopChange(OverlayState& state, DWORD event, HWND window, LONG objectId,
                         LONG childId) {
  IndicatorEvent change{};
  if (indicatorEventFor(event, window, objectId, childId, change)) {
    handleIndicatorEvent(state, change);
  }
}
