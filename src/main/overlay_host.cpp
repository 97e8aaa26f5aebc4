#include "main/overlay_host.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>

#include "channel/host_channel.h"
#include "main/launching_browser.h"
#include "overlay/desktop_events.h"
#include "overlay/overlay_window.h"
#include "overlay/position_store.h"
#include "overlay/rules/overlay_state.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"

namespace {

// Frames are binary both ways, and reading input must never flush output by itself.
bool prepareStandardStreams() {
  if (_setmode(_fileno(stdin), _O_BINARY) == -1) return false;
  if (_setmode(_fileno(stdout), _O_BINARY) == -1) return false;
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  return true;
}

// The remembered position comes from the registry.
void loadRememberedPosition(OverlayState& state) {
  if (const auto saved = loadSavedPosition()) {
    state.savedX = saved->x;
    state.savedY = saved->y;
    state.hasSavedPosition = true;
  }
}

// A random, non-zero key for this run's private messages (channel/host_messages.h).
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
  if (!registerIndicatorClass(instance)) return 1;

  // Outlives the window, which keeps a pointer to it: the window is destroyed before the
  // message loop ends.
  OverlayState state;
  // Released by the window's teardown, and at the latest here at the end.
  DesktopEvents desktopEvents(state);
  state.channelKey = newChannelKey();
  // Asked once, here, while no thread reads standard input yet.
  state.browserProcessId = launchingBrowserProcessId();
  loadRememberedPosition(state);
  // Made for the system DPI until it is first shown, on the monitor of a browser window.
  const HWND window = createIndicatorWindow(instance, state, GetDpiForSystem());
  if (window == nullptr) return 1;

  startPlacementTimer(window);

  ReaderStart readerStart{window, state.channelKey};
  const KernelHandle reader(CreateThread(nullptr, 0, readerThreadMain, &readerStart, 0, nullptr));
  if (!reader) {
    // Without a reader nothing would ever end the loop: tear the window down (its timer and
    // font with it) and fail.
    destroyIndicatorWindow(state);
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
  if (IsWindow(window)) destroyIndicatorWindow(state);
  WaitForSingleObject(reader.get(), INFINITE);
  return 0;
}
