#include "overlay/indicator_window.h"

#include "overlay/overlay_window.h"

namespace {

// The pill shape: corner ellipses as high as the window, so both ends are half circles.
void shapeAsPill(HWND window, const OverlayState& state) {
  const HRGN region =
      CreateRoundRectRgn(0, 0, state.width + 1, state.height + 1, state.height, state.height);
  // Once attached, the region belongs to the system.
  if (region != nullptr && !SetWindowRgn(window, region, FALSE)) DeleteObject(region);
}

}  // namespace

bool registerIndicatorClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = overlayWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_SIZEALL);
  windowClass.lpszClassName = kWindowClassName;
  return RegisterClassExW(&windowClass) != 0;
}

HWND createIndicatorWindow(HINSTANCE instance, OverlayState& state) {
  const HWND window =
      CreateWindowExW(kIndicatorExStyle, kWindowClassName, kWindowTitle, WS_POPUP, 0, 0,
                      state.width, state.height, nullptr, nullptr, instance, &state);
  if (window == nullptr) return nullptr;
  shapeAsPill(window, state);
  SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
  SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE);
  return window;
}
