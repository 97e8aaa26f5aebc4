#include "overlay/screen_changes.h"

#include "overlay/indicator_scale.h"

LRESULT proposeScaledSize(WPARAM wParam, LPARAM lParam) {
  // The system asks on the window's own thread, inside SetWindowPos or the move loop; from
  // another thread lParam is nothing of the system's to write to.
  const auto dpi = static_cast<UINT>(wParam);
  if (InSendMessage() || lParam == 0 || dpi == 0) return FALSE;
  const IndicatorSize size = indicatorSizeForDpi(dpi);
  *reinterpret_cast<SIZE*>(lParam) = SIZE{size.width, size.height};
  return TRUE;
}

void followDpiChange(OverlayState& state, WPARAM wParam, LPARAM lParam) {
  const UINT dpi = LOWORD(wParam);
  // Only the system's word counts: it has given the window this DPI before telling it. One sent
  // or posted by another program changes nothing.
  if (dpi == 0 || HIWORD(wParam) != dpi || GetDpiForWindow(state.window) != dpi) return;
  if (state.rescaling) return;
  RECT own{};
  if (!GetWindowRect(state.window, &own)) return;
  POINT corner{own.left, own.top};
  // The suggestion is the system's only when it comes from this thread's move loop.
  if (state.moving && lParam != 0 && !InSendMessage()) {
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    corner = POINT{suggested->left, suggested->top};
  }
  // Shown by placement at the browser's monitor, it is made for this DPI already.
  if (!scaleIndicator(state, dpi, indicatorSizeForDpi(dpi))) return;
  state.rescaling = true;
  SetWindowPos(state.window, nullptr, corner.x, corner.y, state.width, state.height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  state.rescaling = false;
}
