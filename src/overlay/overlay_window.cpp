#include "overlay/overlay_window.h"

#include "channel/host_messages.h"
#include "decode/state_message.h"
#include "overlay/desktop_events.h"
#include "overlay/indicator_scale.h"
#include "overlay/message_handlers.h"
#include "overlay/painting.h"
#include "overlay/placement.h"
#include "overlay/screen_changes.h"

namespace {

// Attaches the record passed as the creation parameter to the window.
void attachState(HWND window, LPARAM lParam) {
  const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
  auto* state = static_cast<OverlayState*>(create->lpCreateParams);
  if (state == nullptr) return;
  state->window = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
}

// Only the reader thread knows the run's channel key; a private message without it comes from
// another program or thread and is refused before anything of it is read.
bool fromReaderThread(const OverlayState& state, WPARAM wParam) {
  return state.channelKey != 0 && wParam == state.channelKey;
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

HWND createIndicatorWindow(HINSTANCE instance, OverlayState& state, UINT dpi) {
  scaleIndicator(state, dpi, indicatorSizeForDpi(dpi));
  const HWND window =
      CreateWindowExW(kIndicatorExStyle, kWindowClassName, kWindowTitle, WS_POPUP, 0, 0,
                      state.width, state.height, nullptr, nullptr, instance, &state);
  if (window == nullptr) {
    replaceLabelFont(state, nullptr);
    return nullptr;
  }
  shapeIndicator(state);
  SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
  SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE);
  return window;
}

void startPlacementTimer(HWND window) {
  SetTimer(window, kPlacementTimerId, kPlacementTimerMs, nullptr);
}

void destroyIndicatorWindow(OverlayState& state) {
  // No callback may reach the record of a window that is gone.
  state.desktopEvents->release();
  updatePlacement(state, IndicatorEvent{IndicatorEventKind::InvalidOrClosed});
  state.destroying = true;
  DestroyWindow(state.window);
}

LRESULT CALLBACK overlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<OverlayState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    attachState(window, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);

  switch (message) {
    case WM_NCHITTEST:
      // Every point is a caption, so any press starts the system's move loop.
      return HTCAPTION;
    case WM_DESTROY:
      // DestroyWindow works only on the window's own thread, but any program can hand the
      // window this message, which would end the loop and with it the indicator.
      if (!state->destroying) return 0;
      KillTimer(window, kPlacementTimerId);
      replaceLabelFont(*state, nullptr);
      PostQuitMessage(0);
      return 0;
    case WM_PAINT:
      paintIndicator(*state);
      return 0;
    case WM_CLOSE:
      // Only the end of the channel destroys the indicator.
      return 0;
    case WM_ERASEBKGND:
      // Painting covers the whole client area.
      return 1;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_TIMER:
      if (wParam == kPlacementTimerId) updatePlacement(*state);
      return 0;
    case WM_ENTERSIZEMOVE:
      state->moving = true;
      return 0;
    case WM_EXITSIZEMOVE:
      state->moving = false;
      followDrop(*state);
      return 0;
    case WM_GETDPISCALEDSIZE:
      return proposeScaledSize(wParam, lParam);
    case WM_DPICHANGED:
      followDpiChange(*state, wParam, lParam);
      return 0;
    case WM_DISPLAYCHANGE:
      updatePlacement(*state, IndicatorEvent{IndicatorEventKind::ScreensChanged});
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) {
        updatePlacement(*state, IndicatorEvent{IndicatorEventKind::ScreensChanged});
      }
      return 0;
    case WM_SETCURSOR:
      // Every point is a caption, for which the system would show the arrow: the move cursor
      // tells the user the indicator can be dragged.
      SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
      return TRUE;
    case WM_HOST_STATE:
      if (!fromReaderThread(*state, wParam) || lParam == 0) return 0;
      return onHostState(*state, *reinterpret_cast<const StateMessage*>(lParam));
    case WM_HOST_INVALID:
      // Nothing the extension reported holds any more: the flags are cleared and the indicator
      // hides; the binding stays.
      if (fromReaderThread(*state, wParam)) {
        updatePlacement(*state, IndicatorEvent{IndicatorEventKind::InvalidOrClosed});
      }
      return 0;
    case WM_HOST_CLOSED:
      if (fromReaderThread(*state, wParam)) destroyIndicatorWindow(*state);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
