// The system's fixed facts as the host reads them: the primary screen, the system DPI and the
// process's DPI awareness, the module instance and the move cursor.
#include "standin/state.h"

using namespace standin::detail;

int GetSystemMetrics(int index) {
  auto [d, lock] = lockedDesktop();
  switch (index) {
    case SM_CXSCREEN:
      return d.monitors.front().spec.rect.right - d.monitors.front().spec.rect.left;
    case SM_CYSCREEN:
      return d.monitors.front().spec.rect.bottom - d.monitors.front().spec.rect.top;
    default:
      return 0;
  }
}

UINT GetDpiForSystem() {
  auto [d, lock] = lockedDesktop();
  return d.systemDpi;
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
  auto [d, lock] = lockedDesktop();
  if (context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) {
    d.dpiAwarenessSet = true;
  }
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  // Only the program's own module is known.
  return moduleName == nullptr ? asHandle<HMODULE>(kModuleInstance) : nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Of the system's cursors the four-way move cursor and the arrow are provided.
  if (instance != nullptr) return nullptr;
  if (name == IDC_SIZEALL) return asHandle<HCURSOR>(kSizeAllCursor);
  if (name == IDC_ARROW) return asHandle<HCURSOR>(kArrowCursor);
  return nullptr;
}
