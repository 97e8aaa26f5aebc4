// Activation, the foreground and the z-order as the stand-in keeps them: what a window gets
// from SetWindowPos, ShowWindow, a press of the mouse and the end of the window in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "test_window.h"

namespace {

// Ends at 400, 300, well clear of the place where `Desk` creates our window (500 to 600 across,
// 500 to 540 down), so a press aimed at ours cannot land on this one, whatever the z-order.
constexpr RECT kOtherRect{0, 0, 400, 300};

// A desktop with one other program's window in front and a hidden test window of ours.
struct Desk {
  // Its address is handed to CreateWindowExW as the creation parameter. Tests set `handle` only
  // after the constructor has run, so what a handler records leaves out the messages of the
  // window's creation.
  TestWindow test;
  HWND other = nullptr;
  HWND ours = nullptr;

  // The desktop is prepared first, so each `Desk` starts afresh and a loop can build one per case.
  // `exStyle` goes to our window alone, for the tests that need WS_EX_NOACTIVATE.
  explicit Desk(DWORD exStyle = 0) {
    prepareDesktop();
    other = standin::addWindow(L"C:\\Windows\\notepad.exe", kOtherRect);
    standin::setForeground(other);
    // Without WS_VISIBLE the window starts hidden, and `other` is still in front when a test
    // begins.
    ours = CreateWindowExW(exStyle, kTestClass, L"", WS_POPUP, 500, 500, 100, 40, nullptr, nullptr,
                           nullptr, &test);
  }
};

TEST(SetWindowPos, ActivatesUnlessToldNotTo) {
  struct Case {
    const char* name;
    UINT flags;
    bool activates;
  };
  // The last case has no SWP_NOACTIVATE either, but it does not show the window: a window that
  // stays hidden must not take the front.
  const Case cases[] = {
      {"show", SWP_SHOWWINDOW, true},
      {"show without activating", SWP_SHOWWINDOW | SWP_NOACTIVATE, false},
      {"move a hidden window", SWP_NOSIZE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    SetWindowPos(desk.ours, HWND_TOPMOST, 10, 10, 100, 40, c.flags);
    EXPECT_EQ(GetForegroundWindow() == desk.ours, c.activates);
    // Checked as well as our own window, because a front that was lost to nobody would pass the
    // line above in the cases that do not activate.
    EXPECT_EQ(GetForegroundWindow() == desk.other, !c.activates);
  }
}

TEST(SetWindowPos, TopmostGoesAboveEveryOrdinaryWindow) {
  Desk desk;
  // Position, size and activation are all left alone, so the topmost place is the only thing this
  // call asks for.
  SetWindowPos(desk.ours, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  // A window added later and put in front is the strongest rival an ordinary window can be; ours
  // must still come first in the z-order.
  standin::setForeground(standin::addWindow(L"C:\\x\\late.exe", kOtherRect));
  EXPECT_EQ(standin::zOrder().front(), desk.ours);
  EXPECT_TRUE(standin::windowRecord(desk.ours).topmost);
}

TEST(ShowWindow, ActivatesOrNotByCommand) {
  struct Case {
    const char* name;
    int command;
    bool visible;
    bool activates;
  };
  const Case cases[] = {
      {"SW_SHOW", SW_SHOW, true, true},      {"SW_SHOWNORMAL", SW_SHOWNORMAL, true, true},
      {"SW_SHOWNA", SW_SHOWNA, true, false}, {"SW_SHOWNOACTIVATE", SW_SHOWNOACTIVATE, true, false},
      {"SW_HIDE", SW_HIDE, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // worked, so FALSE is right for the showing commands too.
    EXPECT_FALSE(ShowWindow(desk.ours, c.command));  // it was hidden
    EXPECT_EQ(IsWindowVisible(desk.ours) != FALSE, c.visible);
    EXPECT_EQ(GetForegroundWindow() == desk.ours, c.activates);
  }
}

TEST(ShowWindow, MinimisingParksTheWindowAndPassesTheFrontOnUnlessAskedToKeepIt) {
  struct Case {
    const char* name;
    int command;
    bool keepsFront;
  };
  const Case cases[] = {
      {"SW_MINIMIZE", SW_MINIMIZE, false},
      {"SW_SHOWMINNOACTIVE", SW_SHOWMINNOACTIVE, false},
      {"SW_SHOWMINIMIZED", SW_SHOWMINIMIZED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    // A rectangle unlike kOtherRect, so that the left edge 10 and the bottom edge 620 checked
    // after the restore can only be this window's own former place.
    const HWND front = standin::addWindow(L"C:\\x\\front.exe", RECT{10, 20, 810, 620});
    standin::setForeground(front);
    standin::showWindow(front, c.command);
    EXPECT_TRUE(IsIconic(front));
    EXPECT_TRUE(IsWindowVisible(front));  // a minimised window still counts as visible
    RECT parked{};
    ASSERT_TRUE(GetWindowRect(front, &parked));
    // Windows parks a minimised top-level window at -32000, -32000, far off any screen, and
    // GetWindowRect reports that place.
    EXPECT_EQ(parked.left, -32000);
    EXPECT_EQ(parked.top, -32000);
    // `other` is next in line because our own window is still hidden. SW_SHOWMINIMIZED activates
    // the window it minimises, so there the front stays.
    EXPECT_EQ(GetForegroundWindow(), c.keepsFront ? front : desk.other);

    // Restoring must bring back the old rectangle and also activate: in the first two cases the
    // front has gone to `other` and has to return.
    standin::showWindow(front, SW_RESTORE);
    EXPECT_FALSE(IsIconic(front));
    RECT restored{};
    ASSERT_TRUE(GetWindowRect(front, &restored));
    EXPECT_EQ(restored.left, 10);
    EXPECT_EQ(restored.bottom, 620);
    EXPECT_EQ(GetForegroundWindow(), front);
  }
}

// Windows are added from the bottom up, and each one between `below` and `front` is unfit to take
// the front for a different reason. Skipping too few of them would hand the front to the wrong
// window.
TEST(Foreground, PassesToTheNextWindowThatCanTakeItWhenTheFrontWindowCloses) {
  prepareDesktop();
  TestWindow test;
  const HWND below = standin::addWindow(L"C:\\x\\below.exe", kOtherRect);
  const HWND minimised = standin::addWindow(L"C:\\x\\minimised.exe", kOtherRect);
  standin::showWindow(minimised, SW_SHOWMINNOACTIVE);
  const HWND hidden = standin::addWindow(L"C:\\x\\hidden.exe", kOtherRect);
  standin::setVisible(hidden, false);
  // Visible and topmost, so by z-order alone it would be the first choice; only WS_EX_NOACTIVATE
  // rules it out.
  const HWND refusing =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, kTestClass, L"", WS_POPUP | WS_VISIBLE, 0,
                      0, 10, 10, nullptr, nullptr, nullptr, &test);
  const HWND front = standin::addWindow(L"C:\\x\\front.exe", kOtherRect);
  standin::setForeground(front);
  ASSERT_EQ(GetForegroundWindow(), front);

  standin::closeWindow(front);
  // Above it lie a window that refuses activation, a hidden one and a minimised one.
  EXPECT_EQ(GetForegroundWindow(), below);
  EXPECT_TRUE(IsWindow(refusing));
  standin::closeWindow(below);
  // The minimised, hidden and refusing windows still exist, but none can take the front, so no
  // window has it.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(Press, ActivatesTheWindowUnlessItRefusesByStyleOrByItsAnswer) {
  struct Case {
    const char* name;
    DWORD exStyle;
    LRESULT answer;
    bool activates;
  };
  // The style and the answer are varied apart. In the last case the window answers MA_ACTIVATE and
  // the style still wins; the press is delivered all the same, since only the two "eat" answers
  // withhold it.
  const Case cases[] = {
      {"an ordinary window", 0, MA_ACTIVATE, true},
      {"activate and eat the press", 0, MA_ACTIVATEANDEAT, true},
      {"answers no-activate", 0, MA_NOACTIVATE, false},
      {"answers no-activate and eat", 0, MA_NOACTIVATEANDEAT, false},
      {"no-activate style", WS_EX_NOACTIVATE, MA_ACTIVATE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk(c.exStyle);
    std::vector<UINT> seen;
    desk.test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      seen.push_back(message);
      if (message == WM_MOUSEACTIVATE) return c.answer;
      return DefWindowProcW(window, message, wParam, lParam);
    };
    // SW_SHOWNA shows the window but leaves `other` in front, so any activation seen below is the
    // work of the press.
    ShowWindow(desk.ours, SW_SHOWNA);
    // Inside our window: 20 to the right of its left edge at 500 and 10 below its top edge at 500.
    standin::press(POINT{520, 510});
    EXPECT_EQ(GetForegroundWindow() == desk.ours, c.activates);
    const bool eaten = c.answer == MA_ACTIVATEANDEAT || c.answer == MA_NOACTIVATEANDEAT;
    std::vector<UINT> expected{WM_NCHITTEST, WM_MOUSEACTIVATE};
    if (!eaten) expected.push_back(WM_LBUTTONDOWN);  // DefWindowProcW answers HTCLIENT
    // The whole list is compared, so order counts: the hit test, then the question whether to
    // activate, then the button message unless it was eaten.
    EXPECT_EQ(seen, expected);
  }
}

TEST(Press, OnAnotherProgramsWindowActivatesIt) {
  Desk desk;
  const HWND back = standin::addWindow(L"C:\\x\\back.exe", RECT{1000, 0, 1200, 200});
  // Puts `other` in front whatever adding `back` did, so that only the press can explain the
  // change.
  standin::setForeground(desk.other);
  standin::press(POINT{1100, 100});
  EXPECT_EQ(GetForegroundWindow(), back);
}

TEST(Foreground, AClosedWindowCannotBeBroughtToTheFront) {
  Desk desk;
  const HWND gone = standin::addWindow(L"C:\\x\\gone.exe", RECT{1000, 0, 1200, 200});
  standin::setForeground(desk.other);
  standin::closeWindow(gone);
  // The refusal must also leave the front as it was, while nullptr below is a valid request that
  // clears it.
  EXPECT_FALSE(standin::setForeground(gone));
  EXPECT_EQ(GetForegroundWindow(), desk.other);
  EXPECT_TRUE(standin::setForeground(nullptr));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(Press, OnACaptionRunsTheMoveLoopUntilTheRelease) {
  Desk desk(WS_EX_NOACTIVATE);
  std::vector<UINT> seen;
  desk.test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // The whole window counts as its caption, so a press anywhere in it starts a move instead of a
    // client click.
    if (message == WM_NCHITTEST) return HTCAPTION;
    if (message == WM_ENTERSIZEMOVE || message == WM_EXITSIZEMOVE) seen.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
  };
  ShowWindow(desk.ours, SW_SHOWNA);
  standin::press(POINT{510, 510});
  // The press returns with the loop still running, which lets the test drag and release as
  // separate steps.
  EXPECT_TRUE(standin::inMoveLoop());
  EXPECT_EQ(seen, (std::vector<UINT>{WM_ENTERSIZEMOVE}));
  standin::dragTo(POINT{610, 470});
  standin::release(POINT{610, 470});
  EXPECT_FALSE(standin::inMoveLoop());
  EXPECT_EQ(seen, (std::vector<UINT>{WM_ENTERSIZEMOVE, WM_EXITSIZEMOVE}));
  RECT moved{};
  ASSERT_TRUE(GetWindowRect(desk.ours, &moved));
  // The window keeps its offset from the pointer. The drag from 510, 510 to 610, 470 is +100
  // across and -40 down, so the corner goes from 500, 500 to 600, 460.
  EXPECT_EQ(moved.left, 600);
  EXPECT_EQ(moved.top, 460);
  // A window with WS_EX_NOACTIVATE can be dragged without taking the front.
  EXPECT_EQ(GetForegroundWindow(), desk.other);
}

TEST(Cursor, IsTheClassCursorOverTheClientAreaAndTheArrowElsewhere) {
  struct Case {
    const char* name;
    LRESULT hit;
    bool setsItsOwn;
    LPCWSTR shown;
  };
  const Case cases[] = {
      {"client area", HTCLIENT, false, nullptr},  // the class has none
      {"caption", HTCAPTION, false, IDC_ARROW},
      {"caption, the window sets the move cursor", HTCAPTION, true, IDC_SIZEALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desk desk;
    desk.test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_NCHITTEST) return c.hit;
      // Returning TRUE tells the system that the cursor is set; passing the message on to
      // DefWindowProcW would let the default choose the arrow for a caption.
      if (message == WM_SETCURSOR && c.setsItsOwn) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
        return TRUE;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    };
    ShowWindow(desk.ours, SW_SHOWNA);
    standin::moveMouse(POINT{520, 510});
    // LoadCursorW gives the same shared handle for a system cursor each time, so handles can be
    // compared. A null `shown` expects no cursor at all.
    EXPECT_EQ(standin::cursor(), c.shown != nullptr ? LoadCursorW(nullptr, c.shown) : nullptr);
  }
}

}  // namespace
