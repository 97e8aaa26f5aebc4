/*
 * Plays short sequences of host messages, ticks and changes of the front window against the
 * overlay, then checks which binding it ends in, whether the indicator shows, and what the last
 * message answered. A row of the table runs as one test: apply() turns its events into fixture
 * calls or changes to the simulated desktop, while the fixture's state record and window carry the
 * result from one event to the next. The order of events in a row is therefore the thing under
 * test. Three single tests at the end look at fields the table does not compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "overlay_fixture.h"
#include "support/case_name.h"

namespace {

// The values up to Tick reach the overlay and give an answer. The ones after it only rearrange the
// desktop, so a row follows them with a message or a tick when it wants the overlay to react.
enum class Event {
  Hide,
  UpdateAll,
  UpdateStopped,
  UpdateTabInactive,
  Invalid,
  Tick,
  OtherInFront,
  BrowserInFront,
  SecondBrowserInFront,
  BrowserCloses,
  NewBrowserInFront,
};

class BindingTest : public OverlayTest {
 protected:
  // Returns the overlay's answer, or -1 for an event that only changes the desktop. The test
  // relies on -1 never being a real answer when it looks for the last one.
  LRESULT apply(Event event) {
    switch (event) {
      case Event::Hide:
        return hide();
      case Event::UpdateAll:
        return updateAll();
      case Event::UpdateStopped:
        // Only the first flag is false: the other two stay true, so a row with this event shows
        // what a stopped recording does by itself.
        return update(false, true, true);
      case Event::UpdateTabInactive:
        return update(true, false, true);
      case Event::Invalid:
        return invalid();
      case Event::Tick:
        return tick();
      case Event::OtherInFront:
        standin::setForeground(other);
        return -1;
      case Event::BrowserInFront:
        standin::setForeground(browser);
        return -1;
      case Event::SecondBrowserInFront:
        standin::setForeground(secondBrowser);
        return -1;
      case Event::BrowserCloses:
        standin::closeWindow(browser);
        return -1;
      case Event::NewBrowserInFront:
        // The new window's handle is not kept, as the rows only need some fresh browser window in
        // front once the bound one is gone.
        standin::setForeground(standin::addWindow(kChromePath, kBrowserRect));
        return -1;
    }
    return -1;
  }

  void SetUp() override {
    OverlayTest::SetUp();
    // Added after the base set-up, and without taking the front: a first hide still arms
    // `browser`, as HideThatFindsNothingClearsTheCandidateHandle asserts.
    other = standin::addWindow(L"C:\\Windows\\notepad.exe", {0, 0, 400, 300});
    secondBrowser = standin::addWindow(kChromePath, {200, 100, 1000, 700});
  }

  HWND other = nullptr;
  HWND secondBrowser = nullptr;
};

using E = Event;
using B = BindingState;

struct TransitionCase {
  const char* name;
  std::vector<Event> events;
  BindingState binding;
  bool shown;
  // The answer of the last event that gave one: 1 for an update that leaves the indicator shown. A
  // tick counts too, so hide, update, tick ends in 0 although the indicator is still shown.
  LRESULT lastAnswer;
  std::optional<bool> windowFocused;  // the record's targetWindowFocused, when it matters
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// struct's bytes, so it must stay in the namespace of TransitionCase.
void PrintTo(const TransitionCase& c, std::ostream* out) { *out << c.name; }

class BindingTransitionTest : public BindingTest,
                              public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(BindingTransitionTest, TransitionsThroughMessagesAndTicks) {
  const TransitionCase& c = GetParam();
  LRESULT answer = -1;
  for (const Event event : c.events) {
    const LRESULT result = apply(event);
    // Desktop changes leave the earlier answer standing, so a row may end in one without losing
    // what it expects.
    if (result != -1) answer = result;
    // Shown implies all three flags and a binding, after every operation.
    if (state.shown) {
      EXPECT_TRUE(state.recording && state.targetTabActive && state.targetWindowFocused);
      EXPECT_EQ(bindingState(state), BindingState::Bound);
    }
    // The record and the real window must agree after each event, not just at the end: a hide that
    // only cleared the flag would be caught at its own step.
    EXPECT_EQ(standin::windowRecord(window).visible, state.shown);
  }
  EXPECT_EQ(bindingState(state), c.binding);
  EXPECT_EQ(state.shown, c.shown);
  EXPECT_EQ(answer, c.lastAnswer);
  // A row with std::nullopt leaves the flag unchecked. The optional is tested for a value here, so
  // an expected false is still compared.
  if (c.windowFocused) {
    EXPECT_EQ(state.targetWindowFocused, *c.windowFocused);
  }
}

// The rows build on each other. Hide arms the browser in front, and an update with that window in
// front binds it. With the second browser in front, the update answers 0, turns
// targetWindowFocused off and leaves the binding Armed. Bringing the first browser back and
// ticking does not turn the flag on again; only the next update reports it true, binds and answers
// 1. Lost is left only through a stopped recording, so the row that arms again has UpdateStopped
// before its new hide.
const TransitionCase kTransitionCases[] = {
    {"update without an earlier hide", {E::UpdateAll}, B::Idle, false, 0, false},
    {"hide then update binds and shows", {E::Hide, E::UpdateAll}, B::Bound, true, 1, true},
    {"hide over another program arms nothing",
     {E::OtherInFront, E::Hide, E::BrowserInFront, E::UpdateAll},
     B::Idle,
     false,
     0,
     false},
    {"another browser in front at the update",
     {E::Hide, E::SecondBrowserInFront, E::UpdateAll},
     B::Armed,
     false,
     0,
     false},
    {"back on the candidate, ticks show nothing",
     {E::Hide, E::SecondBrowserInFront, E::UpdateAll, E::BrowserInFront, E::Tick, E::Tick},
     B::Armed,
     false,
     0,
     false},
    {"the next update then binds",
     {E::Hide, E::SecondBrowserInFront, E::UpdateAll, E::BrowserInFront, E::Tick, E::UpdateAll},
     B::Bound,
     true,
     1,
     true},
    {"a tick keeps a shown indicator", {E::Hide, E::UpdateAll, E::Tick}, B::Bound, true, 0, true},
    {"another window in front hides at the tick",
     {E::Hide, E::UpdateAll, E::OtherInFront, E::Tick},
     B::Bound,
     false,
     0,
     false},
    {"a second browser window in front hides too",
     {E::Hide, E::UpdateAll, E::SecondBrowserInFront, E::Tick},
     B::Bound,
     false,
     0,
     false},
    {"back in front stays hidden until an update",
     {E::Hide, E::UpdateAll, E::OtherInFront, E::Tick, E::BrowserInFront, E::Tick},
     B::Bound,
     false,
     0,
     false},
    {"the update shows it again",
     {E::Hide, E::UpdateAll, E::OtherInFront, E::Tick, E::BrowserInFront, E::UpdateAll},
     B::Bound,
     true,
     1,
     true},
    {"the bound window closes",
     {E::Hide, E::UpdateAll, E::BrowserCloses, E::Tick},
     B::Lost,
     false,
     0,
     std::nullopt},
    {"closed while the flags are false: the tick finds it lost",
     {E::Hide, E::UpdateAll, E::Hide, E::BrowserCloses, E::Tick},
     B::Lost,
     false,
     0,
     false},
    {"closed while the flags are false: the next update finds it lost",
     {E::Hide, E::UpdateAll, E::Invalid, E::BrowserCloses, E::UpdateAll},
     B::Lost,
     false,
     0,
     false},
    {"lost: hide and update show nothing",
     {E::Hide, E::UpdateAll, E::BrowserCloses, E::Tick, E::NewBrowserInFront, E::Hide,
      E::UpdateAll},
     B::Lost,
     false,
     0,
     false},
    {"lost is left by a stopped recording",
     {E::Hide, E::UpdateAll, E::BrowserCloses, E::Tick, E::UpdateStopped},
     B::Idle,
     false,
     0,
     std::nullopt},
    {"after lost, a new hide arms again",
     {E::Hide, E::UpdateAll, E::BrowserCloses, E::Tick, E::UpdateStopped, E::NewBrowserInFront,
      E::Hide, E::UpdateAll},
     B::Bound,
     true,
     1,
     true},
    {"hide while bound hides and keeps the binding",
     {E::Hide, E::UpdateAll, E::Hide},
     B::Bound,
     false,
     0,
     false},
    {"update after that shows again",
     {E::Hide, E::UpdateAll, E::Hide, E::UpdateAll},
     B::Bound,
     true,
     1,
     true},
    {"stopped recording drops binding and candidate",
     {E::Hide, E::UpdateAll, E::UpdateStopped, E::UpdateAll},
     B::Idle,
     false,
     0,
     false},
    {"stopped recording while armed returns to idle",
     {E::Hide, E::UpdateStopped, E::UpdateAll},
     B::Idle,
     false,
     0,
     false},
    {"inactive tab hides without a window test",
     {E::Hide, E::UpdateAll, E::UpdateTabInactive},
     B::Bound,
     false,
     0,
     true},
    {"invalid hides and keeps the binding",
     {E::Hide, E::UpdateAll, E::Invalid},
     B::Bound,
     false,
     0,
     false},
    {"the next update after invalid shows",
     {E::Hide, E::UpdateAll, E::Invalid, E::UpdateAll},
     B::Bound,
     true,
     1,
     true},
    {"invalid keeps the candidate", {E::Hide, E::Invalid, E::UpdateAll}, B::Bound, true, 1, true},
    {"a new hide replaces the candidate",
     {E::Hide, E::SecondBrowserInFront, E::Hide, E::UpdateAll},
     B::Bound,
     true,
     1,
     true},
    {"a hide that finds nothing disarms",
     {E::Hide, E::OtherInFront, E::Hide, E::BrowserInFront, E::UpdateAll},
     B::Idle,
     false,
     0,
     false},
};
INSTANTIATE_TEST_SUITE_P(Through, BindingTransitionTest, ::testing::ValuesIn(kTransitionCases),
                         CaseName{});

// The table sees only the binding, which the pending flag decides. This checks that the old handle
// goes as well, so no later step can pick it up.
TEST_F(BindingTest, HideThatFindsNothingClearsTheCandidateHandle) {
  hide();
  ASSERT_EQ(state.candidateWindow, browser);
  standin::setForeground(other);
  hide();
  EXPECT_EQ(state.candidateWindow, nullptr);
  EXPECT_FALSE(state.candidatePending);
}

TEST_F(BindingTest, InvalidClearsTheReportedFlags) {
  hide();
  updateAll();
  invalid();
  EXPECT_FALSE(state.recording || state.targetTabActive || state.targetWindowFocused);
  // The flags go but the bound handle stays, which is what lets the next update show the indicator
  // without a new hide.
  EXPECT_EQ(state.boundWindow, browser);
}

TEST_F(BindingTest, ClosedHidesAndDestroysTheWindow) {
  hide();
  updateAll();
  ASSERT_TRUE(state.shown);
  // Posted, not sent: nothing happens until the loop below takes it from the queue.
  PostMessageW(window, WM_HOST_CLOSED, kChannelKey, 0);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_FALSE(state.shown);
  EXPECT_FALSE(state.recording || state.targetTabActive || state.targetWindowFocused);
  EXPECT_FALSE(IsWindow(window));
  // Read after the window is gone, so the simulated desktop has to keep a destroyed window's
  // record.
  EXPECT_FALSE(standin::windowRecord(window).visible);
}

}  // namespace
