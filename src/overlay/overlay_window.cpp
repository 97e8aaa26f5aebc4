#include "overlay/overlay_window.h"

#include "decode/state_message.h"
#include "host/host_messages.h"
#include "overlay/binding.h"
#include "overlay/browser_window.h"
#include "overlay/message_handlers.h"
#include "overlay/painting.h"
#include "overlay/placement.h"
#include "overlay/position_store.h"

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

void onDestroy(OverlayState& state) {
  KillTimer(state.window, kPlacementTimerId);
  if (state.font != nullptr) {
    DeleteObject(state.font);
    state.font = nullptr;
  }
  PostQuitMessage(0);
}

}  // namespace

void rememberDraggedPosition(OverlayState& state) {
  RECT own{};
  if (!GetWindowRect(state.window, &own)) return;
  POINT position{own.left, own.top};

  if (followsBoundWindow(state)) {
    const HWND browser = browserWindowInFront();
    if (dropClampsInto(state, browser)) {
      position = clampIntoBrowserRect(position.x, position.y, browserRectOrScreen(browser),
                                      state.width, state.height);
      SetWindowPos(state.window, HWND_TOPMOST, position.x, position.y, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
  }

  state.savedX = position.x;
  state.savedY = position.y;
  state.hasSavedPosition = true;
  savePosition(position.x, position.y);
}

void destroyIndicatorWindow(OverlayState& state) {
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
      if (state->destroying) onDestroy(*state);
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
    case WM_EXITSIZEMOVE:
      rememberDraggedPosition(*state);
      return 0;
    case WM_SETCURSOR:
      // Every point is a caption, for which the system would show the arrow: the move cursor
      // tells the user the pill can be dragged.
      SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
      return TRUE;
    case WM_HOST_STATE:
      if (!fromReaderThread(*state, wParam) || lParam == 0) return 0;
      return onHostState(*state, *reinterpret_cast<const StateMessage*>(lParam));
    case WM_HOST_INVALID:
      return fromReaderThread(*state, wParam) ? onHostInvalid(*state) : 0;
    case WM_HOST_CLOSED:
      return fromReaderThread(*state, wParam) ? onHostClosed(*state) : 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
