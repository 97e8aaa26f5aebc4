// The indicator hears the desktop change: with a recording reported it hides as soon as its
// browser window leaves the front, before any tick (the fixture sets no timer, and messages are
// pumped here, never waited for). Events that do not concern it run nothing; without a
// recording, and after every way out, it holds no subscription.
#include "overlay/desktop_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "overlay_fixture.h"

namespace {

class DesktopEventsTest : public OverlayTest {
 protected:
  void SetUp() override {
    state = OverlayState{};
    OverlayTest::SetUp();
    other = standin::addWindow(L"C:\\Windows\\notepad.exe", {0, 0, 400, 300});
    standin::setForeground(browser);
  }
  void showBound() {
    hide();
    ASSERT_EQ(updateAll(), 1);
    ASSERT_TRUE(standin::windowRecord(window).visible);
  }
  // Retrieves this thread's messages, WinEvent callbacks first, up to a marker posted after
  // everything waiting.
  void pump() {
    constexpr UINT kMarker = WM_APP + 0x100;
    PostMessageW(window, kMarker, 0, 0);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kMarker) {
      DispatchMessageW(&msg);
    }
  }
  bool indicatorVisible() const { return standin::windowRecord(window).visible; }

  HWND other = nullptr;
};

TEST_F(DesktopEventsTest, TheBrowserLeavingTheFrontHidesTheIndicatorAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool lost;
  };
  const Case cases[] = {
      {"another program takes the front", [this] { standin::setForeground(other); }, false},
      {"another window of the browser takes the front",
       [this] { standin::setForeground(standin::addWindowOf(browser, kBrowserRect)); }, false},
      {"the browser is minimised", [this] { standin::showWindow(browser, SW_MINIMIZE); }, false},
      {"the browser is minimised and stays in front",
       [this] { standin::showWindow(browser, SW_SHOWMINIMIZED); }, false},
      {"the browser closes", [this] { standin::closeWindow(browser); }, true},
      {"the browser closes, the last window that could take the front",
       [this] {
         standin::closeWindow(other);
         pump();
         standin::closeWindow(browser);
       },
       true},
  };
  // Started by the browser, the host knows its process and hears the minimise starts and
  // destructions of that process alone, the bound window's among them; started otherwise, it
  // hears them from every process.
  for (const bool browserKnown : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (browserKnown ? ", the browser known" : ""));
      SetUp();
      if (browserKnown) state.browserProcessId = standin::processOf(browser);
      showBound();
      c.act();
      ASSERT_TRUE(indicatorVisible()) << "the pill must not hide inside the desktop's change";
      pump();
      EXPECT_FALSE(indicatorVisible());
      EXPECT_FALSE(state.shown);
      EXPECT_EQ(state.targetLost, c.lost);
      // Hidden until an update reports the window focused again, as after a failed tick.
      if (!c.lost) {
        EXPECT_FALSE(state.targetWindowFocused);
      }
    }
  }
}

TEST_F(DesktopEventsTest, BoundToTheFrameOfAPopupItsMinimiseStartAndItsEndAreHeard) {
  // The recording started from the extension's popup: the binding is the frame that owns it, a
  // window of the browser's process like the popup. Neither step below moves the front, so only
  // the frame's own event can tell the host.
  struct Case {
    const char* name;
    std::function<void(HWND frame)> act;
    bool lost;
  };
  const Case cases[] = {
      {"the frame starts to minimise",
       [](HWND frame) { standin::notifyWinEvent(EVENT_SYSTEM_MINIMIZESTART, frame); }, false},
      {"the frame closes, the last window that could take the front",
       [](HWND frame) { standin::closeWindow(frame); }, true},
  };
  for (const bool browserKnown : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (browserKnown ? ", the browser known" : ""));
      SetUp();
      if (browserKnown) state.browserProcessId = standin::processOf(browser);
      standin::closeWindow(other);
      const HWND popup = standin::addOwnedWindow(browser, kPopupRect, true);
      ASSERT_EQ(GetForegroundWindow(), popup);
      hide();
      ASSERT_EQ(updateAll(), 1);
      ASSERT_EQ(state.boundWindow, browser);
      standin::closeWindow(popup);
      pump();
      ASSERT_EQ(GetForegroundWindow(), browser);
      ASSERT_TRUE(indicatorVisible());
      c.act(browser);
      pump();
      EXPECT_FALSE(indicatorVisible());
      EXPECT_EQ(state.targetLost, c.lost);
    }
  }
}

TEST_F(DesktopEventsTest, WithTheBrowserKnownOtherProgramsWindowsComingAndGoingWakeNothing) {
  state.browserProcessId = standin::processOf(browser);
  showBound();
  standin::clearCalls();
  // Made, shown without activation, minimised and destroyed: nothing for the host to hear.
  const HWND tool = standin::addWindow(L"C:\\x\\tool.exe", {0, 0, 10, 10});
  standin::notifyWinEvent(EVENT_SYSTEM_MINIMIZESTART, tool);
  standin::showWindow(other, SW_MINIMIZE);
  standin::closeWindow(tool);
  EXPECT_TRUE(standin::pendingWinEvents().empty()) << "subscribed wider than the browser";

  // Which hooks: the front from every program, the rest from the browser's process. Wine weighs
  // WINEVENT_SKIPOWNPROCESS against the process a hook names, so a hook for the browser's process
  // with it would hear nothing there; it is needed only where the host's own windows can be heard.
  for (const standin::WinEventHookRecord& hook : standin::winEventHooks()) {
    SCOPED_TRACE(hook.eventMin);
    const bool everyProcess = hook.eventMin == EVENT_SYSTEM_FOREGROUND;
    EXPECT_EQ(hook.processId, everyProcess ? 0u : state.browserProcessId);
    EXPECT_EQ(hook.flags, everyProcess ? WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS
                                       : WINEVENT_OUTOFCONTEXT);
  }
  // Another program in front is heard, and hides the pill at once.
  standin::setForeground(other);
  pump();
  EXPECT_FALSE(indicatorVisible());
}

TEST_F(DesktopEventsTest, AMinimiseStartHidesTheIndicatorBeforeTheWindowIsMinimised) {
  showBound();
  // The system announces the minimise before the window reports IsIconic, while it is still the
  // foreground window: a placement then would still find it in front.
  standin::notifyWinEvent(EVENT_SYSTEM_MINIMIZESTART, browser);
  pump();
  EXPECT_FALSE(indicatorVisible());
  EXPECT_FALSE(state.targetWindowFocused);
  EXPECT_EQ(GetForegroundWindow(), browser);
  // The next update with the window focused shows it again, as after any failed window test.
  EXPECT_EQ(updateAll(), 1);
}

TEST_F(DesktopEventsTest, EventsThatDoNotConcernTheIndicatorRunNothing) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"another program is minimised",
       [this] { standin::notifyWinEvent(EVENT_SYSTEM_MINIMIZESTART, other); }},
      {"another program closes a window",
       [this] {
         standin::closeWindow(standin::addWindow(L"C:\\x\\tool.exe", {0, 0, 10, 10}));
       }},
      {"a caret in the browser goes",
       [this] { standin::notifyWinEvent(EVENT_OBJECT_DESTROY, browser, OBJID_CARET); }},
      {"a child of the browser goes",
       [this] { standin::notifyWinEvent(EVENT_OBJECT_DESTROY, browser, OBJID_WINDOW, 7); }},
      {"the browser moves",
       [this] { standin::notifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, browser); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    showBound();
    standin::clearCalls();
    c.act();
    pump();
    EXPECT_TRUE(indicatorVisible());
    // No placement ran: it would have asked for the front's process or restored the topmost
    // order.
    EXPECT_TRUE(standin::callsNamed("OpenProcess").empty());
    EXPECT_TRUE(standin::callsNamed("SetWindowPos").empty());
  }
}

TEST_F(DesktopEventsTest, SubscribedExactlyWhileARecordingIsReported) {
  const auto hooked = [] {
    std::set<DWORD> events;
    for (const standin::WinEventHookRecord& hook : standin::winEventHooks()) {
      EXPECT_EQ(hook.eventMin, hook.eventMax) << "one hook per event";
      EXPECT_EQ(hook.flags, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
      EXPECT_EQ(hook.processId, 0u);
      EXPECT_EQ(hook.threadId, 0u);
      // Every event heard means something to the indicator.
      IndicatorEvent meaning{};
      EXPECT_TRUE(indicatorEventFor(hook.eventMin, reinterpret_cast<HWND>(std::intptr_t{1}),
                                    OBJID_WINDOW, CHILDID_SELF, meaning))
          << "event " << hook.eventMin << " is subscribed without a meaning";
      events.insert(hook.eventMin);
    }
    EXPECT_EQ(events.size(), standin::winEventHooks().size()) << "an event hooked twice";
    return events;
  };
  const std::set<DWORD> all{EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MINIMIZESTART,
                            EVENT_OBJECT_DESTROY};

  EXPECT_TRUE(hooked().empty()) << "subscribed before anything was reported";
  hide();
  EXPECT_TRUE(hooked().empty()) << "a hide reports no recording";
  update(false, true, true);
  EXPECT_TRUE(hooked().empty());
  update(true, false, false);
  EXPECT_EQ(hooked(), all);
  updateAll();
  hide();
  invalid();
  EXPECT_EQ(hooked(), all) << "only an update that stops the recording ends the subscription";
  update(false, false, false);
  EXPECT_TRUE(hooked().empty());

  // Idle, the host hears nothing of windows made and destroyed.
  standin::closeWindow(standin::addWindow(L"C:\\x\\tool.exe", {0, 0, 10, 10}));
  standin::setForeground(other);
  EXPECT_TRUE(standin::pendingWinEvents().empty());
}

TEST_F(DesktopEventsTest, EveryWayOutLeavesNoSubscriptionBehind) {
  struct Case {
    const char* name;
    std::function<void()> out;
  };
  const Case cases[] = {
      {"the channel ends",
       [this] {
         PostMessageW(window, WM_HOST_CLOSED, kChannelKey, 0);
         pump();
       }},
      // The one teardown, as a start-up that fails or a loop that ended otherwise calls it.
      {"the window is torn down", [this] { destroyIndicatorWindow(state); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    showBound();
    ASSERT_FALSE(standin::winEventHooks().empty());
    c.out();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(standin::winEventHooks().empty());
    EXPECT_TRUE(standin::quitPending());
  }

  // Their holder's end releases them too, whatever happened to the window.
  SetUp();
  {
    OverlayState record;
    DesktopEvents held(record);
    held.subscribe();
    EXPECT_EQ(standin::winEventHooks().size(), 3u);
  }
  EXPECT_TRUE(standin::winEventHooks().empty());
}

TEST_F(DesktopEventsTest, WithoutTheSubscriptionOnlyTheTickHidesTheIndicator) {
  standin::faults().setWinEventHook = true;
  showBound();
  standin::setForeground(other);
  pump();
  EXPECT_TRUE(indicatorVisible()) << "nothing could have told the host";
  tick();
  EXPECT_FALSE(indicatorVisible());
  update(false, false, false);
  EXPECT_TRUE(standin::callsNamed("UnhookWinEvent").empty());
}

TEST_F(DesktopEventsTest, TheBrowserBackInFrontWaitsForTheNextUpdate) {
  showBound();
  standin::setForeground(other);
  pump();
  standin::setForeground(browser);
  pump();
  EXPECT_FALSE(indicatorVisible()) << "the window test failed while the other program was in front";
  EXPECT_EQ(updateAll(), 1);
  EXPECT_TRUE(indicatorVisible());
}

}  // namespace
