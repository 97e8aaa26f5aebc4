// WinEvents as the stand-in raises them: out-of-context callbacks on the subscribing thread when
// it next retrieves messages, for the foreground, minimise starts and windows destroyed, with the
// subscriber's own process skipped by the process of the window.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "test_window.h"

namespace {

struct Heard {
  HWINEVENTHOOK hook;
  DWORD event;
  HWND window;
  LONG objectId;
  LONG childId;
};

std::vector<Heard> heard;
std::thread::id callbackThread;

void CALLBACK listen(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                     DWORD /*eventThread*/, DWORD /*time*/) {
  heard.push_back(Heard{hook, event, window, objectId, childId});
  callbackThread = std::this_thread::get_id();
}

constexpr DWORD kOutOfContext = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
constexpr UINT kMarker = WM_APP + 0x200;

// A desktop with another program's window, a window of ours to pump through, and nothing heard.
struct Desk {
  TestWindow test;
  HWND ours = nullptr;
  HWND other = nullptr;

  Desk() {
    prepareDesktop();
    heard.clear();
    callbackThread = {};
    ours = createTestWindow(test);
    other = standin::addWindow(L"C:\\Windows\\notepad.exe", {0, 0, 400, 300});
  }

  // Retrieves this thread's messages up to a marker posted after everything waiting.
  void pump() const {
    PostMessageW(ours, kMarker, 0, 0);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kMarker) {
      DispatchMessageW(&msg);
    }
  }
};

HWINEVENTHOOK hookOne(DWORD event, DWORD flags = kOutOfContext) {
  return SetWinEventHook(event, event, nullptr, listen, 0, 0, flags);
}

TEST(WinEvents, ComeWhenTheSubscribingThreadRetrievesMessagesNotBefore) {
  Desk desk;
  ASSERT_NE(hookOne(EVENT_SYSTEM_FOREGROUND), nullptr);
  standin::setForeground(desk.other);
  EXPECT_TRUE(heard.empty()) << "delivered inside the call that changed the front";
  EXPECT_EQ(standin::pendingWinEvents().size(), 1u);
  desk.pump();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].event, EVENT_SYSTEM_FOREGROUND);
  EXPECT_EQ(heard[0].window, desk.other);
  EXPECT_EQ(heard[0].objectId, OBJID_WINDOW);
  EXPECT_EQ(heard[0].childId, CHILDID_SELF);
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
}

TEST(WinEvents, AreRaisedForTheFrontMinimiseStartsAndWindowsDestroyed) {
  struct Case {
    const char* name;
    DWORD event;
    void (*act)(HWND other);
    int expected;
  };
  const Case cases[] = {
      {"another window takes the front", EVENT_SYSTEM_FOREGROUND,
       [](HWND other) { standin::setForeground(other); }, 1},
      {"the window in front again", EVENT_SYSTEM_FOREGROUND,
       [](HWND other) {
         standin::setForeground(other);
         standin::setForeground(other);
       },
       1},
      {"minimised", EVENT_SYSTEM_MINIMIZESTART,
       [](HWND other) { standin::showWindow(other, SW_MINIMIZE); }, 1},
      {"minimised twice", EVENT_SYSTEM_MINIMIZESTART,
       [](HWND other) {
         standin::showWindow(other, SW_MINIMIZE);
         standin::showWindow(other, SW_MINIMIZE);
       },
       1},
      {"closed", EVENT_OBJECT_DESTROY, [](HWND other) { standin::closeWindow(other); }, 1},
      {"the front passes when the window in front closes", EVENT_SYSTEM_FOREGROUND,
       [](HWND other) {
         const HWND front = standin::addWindow(L"C:\\x\\front.exe", {0, 0, 100, 100});
         standin::setForeground(front);
         standin::setForeground(other);
         standin::closeWindow(other);
       },
       3},
      {"a destroy does not count as the front", EVENT_SYSTEM_FOREGROUND,
       [](HWND other) { standin::closeWindow(other); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    ASSERT_NE(hookOne(c.event), nullptr);
    c.act(desk.other);
    desk.pump();
    EXPECT_EQ(static_cast<int>(heard.size()), c.expected);
    for (const Heard& h : heard) EXPECT_EQ(h.event, c.event);
  }
}

TEST(WinEvents, SkipTheSubscribersOwnProcessByTheWindowsProcess) {
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skipping its own process" : "hearing every process");
    Desk desk;
    ASSERT_NE(hookOne(EVENT_OBJECT_DESTROY, skip ? kOutOfContext : WINEVENT_OUTOFCONTEXT), nullptr);
    // Both changes are made from the subscribing thread: what counts is whose window it is.
    DestroyWindow(desk.ours);
    standin::closeWindow(desk.other);
    TestWindow pumpTest;
    desk.ours = createTestWindow(pumpTest);
    desk.pump();
    std::vector<HWND> windows;
    for (const Heard& h : heard) windows.push_back(h.window);
    if (skip) {
      EXPECT_EQ(windows, std::vector<HWND>{desk.other});
    } else {
      EXPECT_EQ(windows.size(), 2u);
    }
  }
}

TEST(WinEvents, EndOnlyOnTheSubscribingThreadAndNothingQueuedComesAfter) {
  Desk desk;
  const HWINEVENTHOOK hook = hookOne(EVENT_SYSTEM_FOREGROUND);
  ASSERT_NE(hook, nullptr);
  BOOL fromOtherThread = TRUE;
  std::thread([&] { fromOtherThread = UnhookWinEvent(hook); }).join();
  EXPECT_FALSE(fromOtherThread);
  ASSERT_EQ(standin::winEventHooks().size(), 1u);

  standin::setForeground(desk.other);
  EXPECT_TRUE(UnhookWinEvent(hook));
  EXPECT_FALSE(UnhookWinEvent(hook));
  EXPECT_TRUE(standin::winEventHooks().empty());
  desk.pump();
  EXPECT_TRUE(heard.empty());
}

TEST(WinEvents, EndWithTheSubscribingThread) {
  Desk desk;
  std::thread([] { hookOne(EVENT_SYSTEM_FOREGROUND); }).join();
  EXPECT_TRUE(standin::winEventHooks().empty());
}

TEST(WinEvents, OnlyTheRangeAskedForAndOnlyOutOfContext) {
  Desk desk;
  EXPECT_EQ(hookOne(EVENT_SYSTEM_FOREGROUND, WINEVENT_INCONTEXT), nullptr);
  EXPECT_EQ(SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_SYSTEM_FOREGROUND, nullptr, listen, 0, 0,
                            kOutOfContext),
            nullptr);
  ASSERT_NE(hookOne(EVENT_SYSTEM_MINIMIZESTART), nullptr);
  standin::setForeground(desk.other);
  standin::notifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, desk.other);
  standin::notifyWinEvent(EVENT_SYSTEM_MINIMIZESTART, desk.other, OBJID_CARET);
  desk.pump();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].objectId, OBJID_CARET);

  standin::faults().setWinEventHook = true;
  EXPECT_EQ(hookOne(EVENT_SYSTEM_FOREGROUND), nullptr);
}

}  // namespace
