#include "main/overlay_host.h"

#include <cstdio>
#include <cstdint>
#include <iostream>
#include <random>

#include "host/host_channel.h"
#include "overlay/kernel_handle.h"
#include "overlay/message_handlers.h"
#include "overlay/overlay_state.h"
#include "overlay/overlay_window.h"
#include "overlay/position_store.h"
#include "platform/win32.h"

namespace {

constexpr DWORD kIndicatorExStyle =
    WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;

// Frames are binary both ways, and reading input must never flush output by itself.
bool prepareStandardStreams() {
  if (_setmode(_fileno(stdin), _O_BINARY) == -1) return false;
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) return false;
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  return true;
}

bool registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = overlayWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_SIZEALL);
  windowClass.lpszClassName = kWindowClassName;
  return RegisterClassExW(&windowClass) != 0;
}

// The size follows the system DPI; the remembered position comes from the registry.
void initialiseState(OverlayState& state, UINT dpi) {
  state.width = MulDiv(kIndicatorWidth96, static_cast<int>(dpi), 96);
  state.height = MulDiv(kIndicatorHeight96, static_cast<int>(dpi), 96);
  if (const auto saved = loadSavedPosition()) {
    state.savedX = saved->x;
    state.savedY = saved->y;
    state.hasSavedPosition = true;
  }
}

HFONT createLabelFont(UINT dpi) {
  // A negative height selects by character height: 13 points at the system DPI.
  return CreateFontW(-MulDiv(kLabelFontPoints, static_cast<int>(dpi), 72), 0, 0, 0, FW_BOLD, FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     CLEARTYPE_QUALITY, 0, kLabelFontFace);
}

// The pill shape: corner ellipses as high as the window, so both ends are half circles.
void shapeAsPill(HWND window, const OverlayState& state) {
  const HRGN region =
      CreateRoundRectRgn(0, 0, state.width + 1, state.height + 1, state.height, state.height);
  // Once attached, the region belongs to the system.
  if (region != nullptr && !SetWindowRgn(window, region, FALSE)) DeleteObject(region);
}

// A random, non-zero key for this run's private messages (host/host_messages.h).
WPARAM newChannelKey() {
  std::random_device source;
  WPARAM key = 0;
  while (key == 0) {
    key = static_cast<WPARAM>(std::uint64_t{source()} << 32 | source());
  }
  return key;
}

// What the reader thread is started with; it lives in the entry's frame, which outlives the
// thread.
struct ReaderStart {
  HWND window;
  WPARAM channelKey;
};

DWORD WINAPI readerThreadMain(LPVOID parameter) {
  const auto* start = static_cast<const ReaderStart*>(parameter);
  readerLoop(start->window, start->channelKey);
  return 0;
}

}  // namespace

int runOverlayHost(int /*argc*/, char** /*argv*/) {
  if (!prepareStandardStreams()) return 1;
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerWindowClass(instance)) return 1;

  // Outlives the window, which keeps a pointer to it: the window is destroyed before the
  // message loop ends.
  OverlayState state;
  state.channelKey = newChannelKey();
  const UINT dpi = GetDpiForSystem();
  initialiseState(state, dpi);
  state.font = createLabelFont(dpi);

  const HWND window =
      CreateWindowExW(kIndicatorExStyle, kWindowClassName, kWindowTitle, WS_POPUP, 0, 0,
                      state.width, state.height, nullptr, nullptr, instance, &state);
  if (window == nullptr) {
    if (state.font != nullptr) DeleteObject(state.font);
    return 1;
  }

  shapeAsPill(window, state);
  SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
  SetWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE);
  SetTimer(window, kPlacementTimerId, kPlacementTimerMs, nullptr);

  ReaderStart readerStart{window, state.channelKey};
  const KernelHandle reader(CreateThread(nullptr, 0, readerThreadMain, &readerStart, 0, nullptr));
  if (!reader) {
    // Without a reader nothing would ever end the loop: tear the window down (its timer and
    // font with it) and fail.
    DestroyWindow(window);
    return 1;
  }

  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  // The loop also ends on a WM_QUIT that another program posted, or when GetMessageW fails.
  // The indicator then goes as at the end of the channel; the reader thread's messages to the
  // window that is gone fail at once, so it answers every frame still read with the indicator
  // hidden, and ends with standard input.
  if (IsWindow(window)) onHostClosed(state);
  WaitForSingleObject(reader.get(), INFINITE);
  return 0;
}
