#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "test_window.h"

namespace {

constexpr UINT kAsk = WM_APP + 10;
constexpr UINT kDone = WM_APP + 11;

// A thread that sends one message to a window and reports what came back.
struct Sender {
  HWND window = nullptr;
  // Starts at a value no test expects, so a result of 0 must have come from SendMessageW.
  LRESULT result = -1;
  int slotAfterReturn = 0;  // what the procedure wrote through lParam, read after return
  // False when the window will be destroyed under the sender, which leaves nothing to post to.
  bool postDone = true;
};

DWORD WINAPI sendOnce(LPVOID raw) {
  auto* sender = static_cast<Sender*>(raw);
  // Lives on this thread's stack, so the procedure may write to it only while SendMessageW has not
  // returned.
  int slot = 0;
  sender->result = SendMessageW(sender->window, kAsk, 0, reinterpret_cast<LPARAM>(&slot));
  sender->slotAfterReturn = slot;
  if (sender->postDone) {
    // Posted after both results are stored; it gives the owner's GetMessageW something to return,
    // as a sent message alone would not.
    PostMessageW(sender->window, kDone, 0, 0);
  }
  return 0;
}

void join(HANDLE thread) {
  // A fatal assertion leaves only this helper, not the test that called it.
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

TEST(InSendMessage, TellsWhetherTheMessageBeingHandledCameFromAnotherThread) {
  prepareDesktop();
  constexpr UINT kNested = WM_APP + 12;
  std::vector<int> seen;  // InSendMessage for kAsk, for kNested inside it, for kAsk after that
  TestWindow test;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == kAsk) {
      seen.push_back(InSendMessage());
      SendMessageW(window, kNested, 0, 0);
      seen.push_back(InSendMessage());
      return 1;
    }
    if (message == kNested) seen.push_back(InSendMessage());
    return DefWindowProcW(window, message, wParam, lParam);
  };
  const HWND window = createTestWindow(test);
  SendMessageW(window, kAsk, 0, 0);
  // A window's own thread sent all of these, nested or not, so none counts as coming from another
  // thread.
  EXPECT_EQ(seen, (std::vector<int>{FALSE, FALSE, FALSE}));

  seen.clear();
  Sender sender{window};
  const HANDLE thread = CreateThread(nullptr, 0, sendOnce, &sender, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kDone) DispatchMessageW(&msg);
  join(thread);
  // The answer belongs to the message being handled at that moment: kNested is sent by the owner
  // itself and gives FALSE, and once it returns, the outer message's TRUE must be back.
  EXPECT_EQ(seen, (std::vector<int>{TRUE, FALSE, TRUE}));
  EXPECT_FALSE(InSendMessage());
}

TEST(SendMessageW, FromAnotherThreadRunsInsideTheOwnersGetMessageAndReturnsTheResult) {
  prepareDesktop();
  bool insideGetMessage = false;
  bool ranInsideGetMessage = false;
  TestWindow test;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == kAsk) {
      ranInsideGetMessage = insideGetMessage;
      // The sender's stack is still live: it has not returned from SendMessageW.
      *reinterpret_cast<int*>(lParam) = 7;
      return 42;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };
  const HWND window = createTestWindow(test);
  ASSERT_NE(window, nullptr);

  Sender sender{window};
  const HANDLE thread = CreateThread(nullptr, 0, sendOnce, &sender, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  MSG msg{};
  // The sender may already be waiting by now, but its message cannot run until this thread fetches
  // messages, so raising the flag after starting the thread loses nothing.
  insideGetMessage = true;
  // One call is enough: it runs kAsk inside itself, goes on waiting, and returns with the kDone
  // posted afterwards.
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  insideGetMessage = false;
  join(thread);

  EXPECT_EQ(got, TRUE);
  EXPECT_EQ(msg.message, kDone);  // the sent message was run, never returned
  EXPECT_TRUE(ranInsideGetMessage);
  EXPECT_EQ(sender.result, 42);
  EXPECT_EQ(sender.slotAfterReturn, 7);
}

TEST(SendMessageW, OnTheWindowsOwnThreadCallsTheProcedureAtOnce) {
  prepareDesktop();
  bool handled = false;
  TestWindow test;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == kAsk) {
      handled = true;
      return static_cast<LRESULT>(wParam) + 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };
  const HWND window = createTestWindow(test);

  // No message is fetched here, so the result 41 + 1 = 42 shows that the procedure was called
  // directly.
  EXPECT_EQ(SendMessageW(window, kAsk, 41, 0), 42);
  EXPECT_TRUE(handled);
}

TEST(SendMessageW, ASenderBlockedOnAWindowThatIsDestroyedGetsZero) {
  prepareDesktop();
  bool procedureSawIt = false;
  TestWindow test;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == kAsk) {
      procedureSawIt = true;
      return 42;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };
  const HWND window = createTestWindow(test);

  Sender sender{window};
  sender.postDone = false;
  const HANDLE thread = CreateThread(nullptr, 0, sendOnce, &sender, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Waits until the sender is really blocked. Destroying the window sooner would only test a send
  // to a window already gone, which gives 0 as well.
  while (standin::waitingSenders(window) == 0) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(DestroyWindow(window));
  join(thread);

  EXPECT_EQ(sender.result, 0);
  // The message was dropped with its window; had it been run, the result would have been 42.
  EXPECT_FALSE(procedureSawIt);
  EXPECT_EQ(SendMessageW(window, kAsk, 0, 0), 0);  // and later senders do not block
}

TEST(PostMessageW, MessagesArriveInTheOrderPosted) {
  prepareDesktop();
  TestWindow test;
  const HWND window = createTestWindow(test);
  for (WPARAM i = 1; i <= 3; ++i) {
    // The number is in both the message and wParam (WM_APP + 1 with 1, and so on), so a swapped or
    // mixed-up entry shows in either.
    ASSERT_TRUE(PostMessageW(window, WM_APP + static_cast<UINT>(i), i, 0));
  }
  for (WPARAM i = 1; i <= 3; ++i) {
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, WM_APP + i);
    EXPECT_EQ(msg.wParam, i);
  }
}

TEST(PostMessageW, FailsForAWindowThatDoesNotExist) {
  prepareDesktop();
  TestWindow test;
  const HWND window = createTestWindow(test);
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(PostMessageW(window, kDone, 0, 0));
}

TEST(PostQuitMessage, EndsGetMessageWithZeroAndTheExitCodeAfterPostedMessages) {
  prepareDesktop();
  TestWindow test;
  const HWND window = createTestWindow(test);
  // Asked for before kDone is posted, yet delivered after it: a quit request waits until the
  // posted messages are used up.
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessageW(window, kDone, 0, 0));
  // The quit request outranks timers: a lost one shows as a WM_TIMER, not as a hang.
  ASSERT_EQ(SetTimer(window, 1, 1, nullptr), 1u);

  MSG msg{};
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, kDone);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  // WM_QUIT carries the exit code given to PostQuitMessage in wParam.
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(Timers, ArriveAsWmTimerThatDispatchesToTheWindow) {
  prepareDesktop();
  UINT_PTR ticked = 0;
  TestWindow test;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_TIMER) {
      ticked = wParam;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };
  const HWND window = createTestWindow(test);
  // With a window given, the timer keeps the id asked for, and WM_TIMER brings the same id in
  // wParam.
  ASSERT_EQ(SetTimer(window, 5, 1, nullptr), 5u);

  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 5u);
  // lParam would hold the timer's callback, and SetTimer was given none.
  EXPECT_EQ(msg.lParam, 0);
  // Fetching the message does not run the procedure; `ticked` changes only through this dispatch.
  DispatchMessageW(&msg);
  EXPECT_EQ(ticked, 5u);
}

// One way to end a timer. `stop` is a plain function pointer, so the lambdas given for it below
// must capture nothing.
struct StopCase {
  const char* name;
  BOOL (*stop)(HWND window);
};

// A case shows as its name in failure messages and in the test list.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class TimerStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(TimerStops, NoFurtherWmTimerArrives) {
  prepareDesktop();
  TestWindow test;
  const HWND ticking = createTestWindow(test);
  // A window of its own, so that its timer survives when the case destroys `ticking`.
  const HWND fence = createTestWindow(test);
  ASSERT_EQ(SetTimer(ticking, 1, 1, nullptr), 1u);
  MSG msg{};
  // One tick must arrive first, to prove that the timer was running before it is stopped.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  ASSERT_EQ(msg.hwnd, ticking);

  ASSERT_TRUE(GetParam().stop(ticking));
  // A slower timer set afterwards: a surviving 1 ms timer would fall due before it.
  ASSERT_EQ(SetTimer(fence, 2, 5, nullptr), 2u);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.hwnd, fence);
  EXPECT_EQ(msg.wParam, 2u);
  // The record is still readable after DestroyWindow, and it must hold no timer in either case.
  EXPECT_TRUE(standin::windowRecord(ticking).timers.empty());
}

// The last argument names each instance after its case, as in
// By/TimerStops.NoFurtherWmTimerArrives/KillTimer. GoogleTest needs these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    By, TimerStops,
    ::testing::Values(StopCase{"KillTimer", [](HWND w) { return KillTimer(w, 1); }},
                      StopCase{"DestroyWindow", [](HWND w) { return DestroyWindow(w); }}),
    [](const ::testing::TestParamInfo<StopCase>& tested) { return tested.param.name; });

}  // namespace
