// What each WinEvent means for the indicator, with no desktop behind it: which events run the
// placement, which fail the window test at once, and which cost nothing. Both builds run these.
#include "overlay/desktop_change.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Made-up values that are compared, not used as real windows: the tests only need two handles that
// differ from each other and from null.
const HWND kBrowser = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xA0));
const HWND kOther = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xB0));

// Lost is not a return to Idle: record() keeps the bound window's handle and adds targetLost, so
// an event for that handle must be told from one for a live binding.
enum class Binding { Idle, Armed, Bound, Lost };

// A record in `binding` with browser A its candidate or bound window, all three flags reported
// true unless `showing` is false (then the tab is not active).
OverlayState record(Binding binding, bool showing = true) {
  OverlayState state;
  // Set for Idle too, so the idle cases mean a recording with no candidate or bound window, not
  // the absence of a recording.
  state.recording = true;
  state.targetTabActive = showing;
  state.targetWindowFocused = true;
  if (binding == Binding::Armed) {
    state.candidatePending = true;
    state.candidateWindow = kBrowser;
  }
  if (binding == Binding::Bound || binding == Binding::Lost) {
    state.bound = true;
    state.boundWindow = kBrowser;
    state.targetLost = binding == Binding::Lost;
  }
  return state;
}

TEST(DesktopChange, EachEventForTheRecordItFinds) {
  using C = DesktopChange;
  struct Case {
    const char* name;
    Binding binding;
    bool showing;
    DWORD event;
    HWND window;
    LONG objectId;
    C expected;
  };
  // The front gives Place whichever window takes it, in Idle too. A minimise start needs the bound
  // window and an active tab: kBrowser with Bound gives WindowTestFails when showing is true and
  // None when it is false. A destruction gives Place for the bound window with the tab active or
  // not, and for the candidate. With Lost, both give None.
  const Case cases[] = {
      {"any window takes the front", Binding::Bound, true, EVENT_SYSTEM_FOREGROUND, kOther,
       OBJID_WINDOW, C::Place},
      {"the front while idle", Binding::Idle, false, EVENT_SYSTEM_FOREGROUND, kOther, OBJID_WINDOW,
       C::Place},
      {"the front, not a window's", Binding::Bound, true, EVENT_SYSTEM_FOREGROUND, kOther,
       OBJID_CARET, C::None},
      {"the bound window starts to minimise", Binding::Bound, true, EVENT_SYSTEM_MINIMIZESTART,
       kBrowser, OBJID_WINDOW, C::WindowTestFails},
      {"it minimises while the tab is not active", Binding::Bound, false,
       EVENT_SYSTEM_MINIMIZESTART, kBrowser, OBJID_WINDOW, C::None},
      {"another window minimises", Binding::Bound, true, EVENT_SYSTEM_MINIMIZESTART, kOther,
       OBJID_WINDOW, C::None},
      {"the candidate minimises", Binding::Armed, true, EVENT_SYSTEM_MINIMIZESTART, kBrowser,
       OBJID_WINDOW, C::None},
      {"the lost window's handle minimises", Binding::Lost, true, EVENT_SYSTEM_MINIMIZESTART,
       kBrowser, OBJID_WINDOW, C::None},
      {"the bound window is destroyed", Binding::Bound, true, EVENT_OBJECT_DESTROY, kBrowser,
       OBJID_WINDOW, C::Place},
      {"the bound window is destroyed, tab not active", Binding::Bound, false, EVENT_OBJECT_DESTROY,
       kBrowser, OBJID_WINDOW, C::Place},
      {"the candidate is destroyed", Binding::Armed, true, EVENT_OBJECT_DESTROY, kBrowser,
       OBJID_WINDOW, C::Place},
      {"a caret in the bound window is destroyed", Binding::Bound, true, EVENT_OBJECT_DESTROY,
       kBrowser, OBJID_CARET, C::None},
      {"another window is destroyed", Binding::Bound, true, EVENT_OBJECT_DESTROY, kOther,
       OBJID_WINDOW, C::None},
      {"a window destroyed while idle", Binding::Idle, true, EVENT_OBJECT_DESTROY, kBrowser,
       OBJID_WINDOW, C::None},
      {"the lost window's handle is destroyed", Binding::Lost, true, EVENT_OBJECT_DESTROY, kBrowser,
       OBJID_WINDOW, C::None},
      {"the bound window moves", Binding::Bound, true, EVENT_OBJECT_LOCATIONCHANGE, kBrowser,
       OBJID_WINDOW, C::None},
      {"the bound window is restored", Binding::Bound, true, EVENT_SYSTEM_MINIMIZEEND, kBrowser,
       OBJID_WINDOW, C::None},
      {"a window is created", Binding::Bound, true, EVENT_OBJECT_CREATE, kOther, OBJID_WINDOW,
       C::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OverlayState state = record(c.binding, c.showing);
    // The child id stays CHILDID_SELF here, so a row's result rests on its record, event, window
    // and object id alone; another child id has its own test below.
    EXPECT_EQ(classifyDesktopEvent(state, c.event, c.window, c.objectId, CHILDID_SELF), c.expected);
  }
}

// The record is bound to kBrowser with its tab active, and the events name kBrowser. In the table
// above such a minimise start gives WindowTestFails and a destruction gives Place, so the child id
// 1 is all that turns them into None.
TEST(DesktopChange, AChildOfAWindowIsNotTheWindow) {
  const OverlayState state = record(Binding::Bound);
  // The events that have a result other than None in the table above; with the remaining ones a
  // child id would prove nothing.
  const DWORD events[] = {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MINIMIZESTART,
                          EVENT_OBJECT_DESTROY};
  for (const DWORD event : events) {
    SCOPED_TRACE(event);
    EXPECT_EQ(classifyDesktopEvent(state, event, kBrowser, OBJID_WINDOW, 1), DesktopChange::None);
  }
  // Without a window, not even the front changes the indicator's.
  EXPECT_EQ(
      classifyDesktopEvent(state, EVENT_SYSTEM_FOREGROUND, nullptr, OBJID_WINDOW, CHILDID_SELF),
      DesktopChange::None);
}

}  // namespace
