#include "overlay/screen_changes.h"

#include "overlay/placement.h"
#include "overlay/rules/indicator_geometry.h"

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
  IndicatorEvent changed{IndicatorEventKind::DpiChanged};
  changed.dpi = dpi;
  // The suggested rectangle is the system's only when it comes from this thread's move loop;
  // otherwise lParam may be anything another program put there, and is not read.
  if (state.moving && lParam != 0 && !InSendMessage()) {
    const auto* suggested = reinterpret_cast<const RECT*>(lParam);
    changed.suggested = POINT{suggested->left, suggested->top};
  }
  updatePlacement(state, changed);
}
