// An indicator window on the stand-in desktop, driven the way the reader thread and the timer
// drive it, with one browser window in front.
#pragma once

#include <gtest/gtest.h>

#include "channel/host_messages.h"
#include "decode/state_message.h"
#include "overlay/desktop_events.h"
#include "overlay/overlay_window.h"
#include "overlay/rules/decision.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"
#include "standin/desktop.h"

inline constexpr wchar_t kChromePath[] =
    L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
inline constexpr RECT kBrowserRect{100, 50, 900, 650};
// Where the indicator shows over kBrowserRect at 96 DPI with nothing remembered, and the left edge
// it keeps at most when dropped past the browser's right edge, from the indicator's own figures
// (overlay/rules/indicator_geometry.h). The tests that pin those figures write them out: (758,
// 138) and 774.
inline constexpr POINT kDefaultCorner{kBrowserRect.right - kIndicatorWidth96 - kDefaultRightInset,
                                      kBrowserRect.top + kDefaultTopInset};
inline constexpr LONG kRightmostLeft = kBrowserRect.right - kIndicatorWidth96 - kEdgeMargin;
// An extension's popup below the toolbar at the frame's top right. By its own corner the indicator
// would sit 20 pixels further left and 30 lower; by the frame's it sits at kDefaultCorner.
inline constexpr RECT kPopupRect{480, 80, 880, 480};
// The channel key the fixture's window is given, as start-up gives the run's own.
inline constexpr WPARAM kChannelKey = 0xC0FFEE5EEDu;

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record may have been made anew: it gives up the subscriptions its place held, and
    // finds them again.
    desktopEvents.release();
    state.desktopEvents = &desktopEvents;
    standin::resetDesktop();
    state.channelKey = kChannelKey;
    // The indicator window as start-up makes it, on the test's own thread, in a process that
    // is per-monitor DPI aware as the host is.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ASSERT_TRUE(registerIndicatorClass(GetModuleHandleW(nullptr)));
    window = createIndicatorWindow(GetModuleHandleW(nullptr), state, GetDpiForSystem());
    ASSERT_NE(window, nullptr);
    browser = standin::addWindow(kChromePath, kBrowserRect);
    standin::setForeground(browser);
  }

  LRESULT send(const StateMessage& message) {
    return SendMessageW(window, WM_HOST_STATE, kChannelKey, reinterpret_cast<LPARAM>(&message));
  }
  LRESULT hide() { return send({MessageKind::Hide, false, false, false}); }
  LRESULT update(bool recording, bool tabActive, bool windowFocused) {
    return send({MessageKind::Update, recording, tabActive, windowFocused});
  }
  LRESULT updateAll() { return update(true, true, true); }
  LRESULT invalid() { return SendMessageW(window, WM_HOST_INVALID, kChannelKey, 0); }
  LRESULT tick(UINT_PTR id = kPlacementTimerId) { return SendMessageW(window, WM_TIMER, id, 0); }

  RECT indicatorRect() const { return standin::windowRecord(window).rect; }
  POINT indicatorCentre() const {
    const RECT r = indicatorRect();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  OverlayState state;
  DesktopEvents desktopEvents{state};
  HWND window = nullptr;
  HWND browser = nullptr;
};
