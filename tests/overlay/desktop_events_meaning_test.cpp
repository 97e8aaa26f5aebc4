// Which WinEvents are the indicator's, and as which of the decision's events, with no desktop
// behind them; what each then means is the decision's table (decision_test.cpp). Both builds run
// these.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "overlay/desktop_events.h"

namespace {

const HWND kWindow = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xA0));

TEST(DesktopEventsMeaning, EachWinEventAsTheDecisionsEvent) {
  using K = IndicatorEventKind;
  struct Case {
    const char* name;
    DWORD event;
    HWND window;
    LONG objectId;
    LONG childId;
    // Empty when the WinEvent is not the indicator's and indicatorEventFor must return false.
    std::optional<K> expected;
  };
  // The first three rows give the three kinds. The rows after them change the object, the child or
  // the window of such a row, or take another event, and that one change must be enough for
  // nullopt: a destroyed window with child id 1 instead of CHILDID_SELF is no longer
  // WindowDestroyed.
  const Case cases[] = {
      {"a window takes the front", EVENT_SYSTEM_FOREGROUND, kWindow, OBJID_WINDOW, CHILDID_SELF,
       K::ForegroundChanged},
      {"a window starts to minimise", EVENT_SYSTEM_MINIMIZESTART, kWindow, OBJID_WINDOW,
       CHILDID_SELF, K::WindowMinimizing},
      {"a window is destroyed", EVENT_OBJECT_DESTROY, kWindow, OBJID_WINDOW, CHILDID_SELF,
       K::WindowDestroyed},
      {"the front, not a window's", EVENT_SYSTEM_FOREGROUND, kWindow, OBJID_CARET, CHILDID_SELF,
       std::nullopt},
      {"a caret is destroyed", EVENT_OBJECT_DESTROY, kWindow, OBJID_CARET, CHILDID_SELF,
       std::nullopt},
      {"a child of a window takes the front", EVENT_SYSTEM_FOREGROUND, kWindow, OBJID_WINDOW, 1,
       std::nullopt},
      {"a child of a window minimises", EVENT_SYSTEM_MINIMIZESTART, kWindow, OBJID_WINDOW, 1,
       std::nullopt},
      {"a child of a window is destroyed", EVENT_OBJECT_DESTROY, kWindow, OBJID_WINDOW, 1,
       std::nullopt},
      {"the front without a window", EVENT_SYSTEM_FOREGROUND, nullptr, OBJID_WINDOW, CHILDID_SELF,
       std::nullopt},
      {"a window moves", EVENT_OBJECT_LOCATIONCHANGE, kWindow, OBJID_WINDOW, CHILDID_SELF,
       std::nullopt},
      {"a window is restored", EVENT_SYSTEM_MINIMIZEEND, kWindow, OBJID_WINDOW, CHILDID_SELF,
       std::nullopt},
      {"a window is created", EVENT_OBJECT_CREATE, kWindow, OBJID_WINDOW, CHILDID_SELF,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a kind no row expects, so a call that returns true without setting the kind fails
    // the comparison below.
    IndicatorEvent event{IndicatorEventKind::Tick};
    const bool ours = indicatorEventFor(c.event, c.window, c.objectId, c.childId, event);
    EXPECT_EQ(ours, c.expected.has_value());
    // EXPECT_EQ does not stop the test, so the loop gets here after a mismatch too, and reading an
    // empty expected would be undefined. What event holds after a false return is not checked.
    if (ours && c.expected) {
      // Compared as ints, so a failure prints two plain numbers.
      EXPECT_EQ(static_cast<int>(event.kind), static_cast<int>(*c.expected));
      EXPECT_EQ(event.window, c.window);
    }
  }
}

}  // namespace
