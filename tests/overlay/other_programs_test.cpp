// The indicator among the other programs of a desktop: windows that come and go, the user's
// mouse, and messages from senders other than the reader thread. The stand-in acts as Windows
// does, so a lost flag or style shows here as behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <tuple>

#include "overlay/position_store.h"
#include "overlay_fixture.h"
#include "support/case_name.h"

namespace {

class OtherProgramsTest : public OverlayTest {
 protected:
  // The record is replaced before the base SetUp, which writes the event pointer and the channel
  // key into it and makes the window on it. The browser goes in front again last, whatever adding
  // the other window did.
  void SetUp() override {
    state = OverlayState{};
    OverlayTest::SetUp();
    other = standin::addWindow(L"C:\\Windows\\notepad.exe", {0, 0, 400, 300});
    standin::setForeground(browser);
  }
  // Hide arms the indicator for the browser in front; the update after it binds and shows it,
  // answering 1. A failed ASSERT returns from this helper alone, not from the test.
  void showBound() {
    hide();
    ASSERT_EQ(updateAll(), 1);
  }
  // Runs the posted messages of this thread, up to a marker posted after them.
  void runPosted() {
    // Posted messages come out in order, so meeting the marker means those before it were
    // dispatched. GetMessageW returns 0 for WM_QUIT and -1 on failure, and either also ends the
    // loop.
    constexpr UINT kMarker = WM_APP + 0x100;
    PostMessageW(window, kMarker, 0, 0);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kMarker) {
      DispatchMessageW(&msg);
    }
  }

  HWND other = nullptr;
};

// A private message from another program: sent or posted, each of the three numbers, with a
// key that is not the channel's and any lParam.
using ForeignMessage = std::tuple<bool, UINT, WPARAM, LPARAM>;

// All four values go in, since gtest needs different names within a suite. std::hex stays in
// force, so an lParam of 16 is written as 10.
std::string foreignMessageName(const ::testing::TestParamInfo<ForeignMessage>& tested) {
  std::ostringstream name;
  name << (std::get<0>(tested.param) ? "posted" : "sent") << "_0x" << std::hex
       << std::get<1>(tested.param) << "_wParam_" << std::get<2>(tested.param) << "_lParam_"
       << std::get<3>(tested.param);
  return name.str();
}

class ForeignMessageTest : public OtherProgramsTest,
                           public ::testing::WithParamInterface<ForeignMessage> {};

// In a true state message lParam is the address of a StateMessage. None of the values tried is
// one, so the key has to be compared before lParam is read; a handler that read first could crash
// here.
TEST_P(ForeignMessageTest, PrivateMessagesWithoutTheChannelKeyChangeNothing) {
  const auto [posted, number, key, lParam] = GetParam();
  showBound();
  const RECT before = indicatorRect();
  if (posted) {
    PostMessageW(window, number, key, lParam);
    runPosted();
  } else {
    EXPECT_EQ(SendMessageW(window, number, key, lParam), 0);
  }
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(state.shown);
  EXPECT_TRUE(standin::windowRecord(window).visible);
  EXPECT_TRUE(state.recording && state.targetTabActive && state.targetWindowFocused);
  EXPECT_EQ(indicatorRect().left, before.left);
  EXPECT_EQ(indicatorRect().top, before.top);
  // The channel keeps its meaning: the next update is still answered shown.
  EXPECT_EQ(updateAll(), 1);
}

// Two ways of delivery, three messages, three keys and four lParams give 72 cases. The right key's
// neighbour catches a comparison of the upper bits alone, or one that takes any key but zero.
INSTANTIATE_TEST_SUITE_P(
    Foreign, ForeignMessageTest,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(WM_HOST_STATE, WM_HOST_INVALID, WM_HOST_CLOSED),
                       ::testing::Values(WPARAM{0}, kChannelKey + 1, ~kChannelKey),
                       ::testing::Values(LPARAM{0}, LPARAM{1}, LPARAM{0x10},
                                         static_cast<LPARAM>(0x7FFF'FFFF'FFFF'FFF1))),
    foreignMessageName);

class DestroyFromOutsideTest : public OtherProgramsTest,
                               public ::testing::WithParamInterface<bool> {};

// WM_DESTROY can be sent to a window that is not ending. Obeyed, it would free the font, stop the
// timer and post the quit while the window lives on, so each of these is checked before the real
// teardown.
TEST_P(DestroyFromOutsideTest, AWindowDestroyedMessageFromOutsideChangesNothing) {
  const bool posted = GetParam();
  const HFONT font = state.font;
  ASSERT_NE(font, nullptr);
  // Gives the window a timer to lose, so that the count of 1 below has something to show.
  startPlacementTimer(window);
  showBound();
  if (posted) {
    PostMessageW(window, WM_DESTROY, 0, 0);
  } else {
    EXPECT_EQ(SendMessageW(window, WM_DESTROY, 0, 0), 0);
  }
  runPosted();
  EXPECT_FALSE(standin::quitPending()) << "the host's loop was told to end";
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(standin::windowRecord(window).visible);
  EXPECT_EQ(standin::windowRecord(window).timers.size(), 1u);
  EXPECT_EQ(state.font, font);
  EXPECT_EQ(standin::deleteCount(font), 0);
  EXPECT_EQ(updateAll(), 1);
  // The window's own end still tears it down.
  destroyIndicatorWindow(state);
  EXPECT_EQ(standin::deleteCount(font), 1);
  EXPECT_TRUE(standin::quitPending());
}

INSTANTIATE_TEST_SUITE_P(Delivered, DestroyFromOutsideTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                           return tested.param ? "posted" : "sent";
                         });

TEST_F(OtherProgramsTest, ShowingAndKeepingOnTopLeaveTheBrowserInFront) {
  showBound();
  EXPECT_EQ(GetForegroundWindow(), browser);
  tick();
  EXPECT_TRUE(state.shown);
  EXPECT_EQ(GetForegroundWindow(), browser);
  // Above the browser all the same.
  EXPECT_EQ(standin::zOrder().front(), window);
}

// The indicator, topmost as it is, must not inherit the front. The next timer pass finds the
// browser gone, hides the indicator and leaves the binding Lost.
TEST_F(OtherProgramsTest, ClosingTheBrowserHandsTheFrontToTheNextProgramNotTheIndicator) {
  showBound();
  standin::closeWindow(browser);
  EXPECT_EQ(GetForegroundWindow(), other);
  tick();
  EXPECT_FALSE(state.shown);
  EXPECT_EQ(bindingState(state), BindingState::Lost);
}

class MinimisedBrowserTest : public OtherProgramsTest, public ::testing::WithParamInterface<int> {};

TEST_P(MinimisedBrowserTest, MinimisedBrowserHidesTheIndicatorAndNeverShowsIt) {
  const int command = GetParam();
  showBound();
  standin::showWindow(browser, command);
  // SW_SHOWMINIMIZED leaves the browser the foreground window; SW_MINIMIZE hands the front on. In
  // the first case a check of the foreground window alone would keep the indicator up.
  EXPECT_EQ(GetForegroundWindow() == browser, command == SW_SHOWMINIMIZED);
  tick();
  EXPECT_FALSE(state.shown);
  EXPECT_FALSE(standin::windowRecord(window).visible);
  EXPECT_FALSE(state.targetWindowFocused);
  // Not even an update that reports everything true shows it over the minimised window.
  EXPECT_EQ(updateAll(), 0);
  // Restored and in front again, the next update shows it at a freshly computed place.
  standin::showWindow(browser, SW_RESTORE);
  EXPECT_EQ(updateAll(), 1);
  EXPECT_EQ(indicatorRect().left, kDefaultCorner.x);
  EXPECT_EQ(indicatorRect().top, kDefaultCorner.y);
}

INSTANTIATE_TEST_SUITE_P(Shown, MinimisedBrowserTest,
                         ::testing::Values(SW_SHOWMINIMIZED, SW_MINIMIZE),
                         [](const ::testing::TestParamInfo<int>& tested) {
                           return tested.param == SW_SHOWMINIMIZED ? "minimised_still_in_front"
                                                                   : "minimised";
                         });

// Hide must not arm for a minimised browser, even when that is the foreground window. The binding
// stays Idle, so the update after the restore answers 0; it would take another Hide first.
TEST_F(OtherProgramsTest, HideWithAMinimisedBrowserInFrontArmsNothing) {
  standin::showWindow(browser, SW_SHOWMINIMIZED);
  hide();
  EXPECT_EQ(bindingState(state), BindingState::Idle);
  standin::showWindow(browser, SW_RESTORE);
  EXPECT_EQ(updateAll(), 0);
}

// Dragged 400 right, the left edge would be at 758 + 400 = 1158; the drop brings it back to 900 -
// 118 - 8 = 774. The top, 138 + 100 = 238, is above the lowest allowed, 598, and stays.
TEST_F(OtherProgramsTest, PressingAndDraggingTheIndicatorMovesItWithoutTakingTheFocus) {
  showBound();
  const POINT start = indicatorCentre();
  standin::press(start);
  EXPECT_EQ(GetForegroundWindow(), browser);
  ASSERT_TRUE(standin::inMoveLoop());
  // Dropped beyond the browser's right edge: clamped back inside it and remembered there.
  standin::dragTo(POINT{start.x + 400, start.y + 100});
  standin::release(POINT{start.x + 400, start.y + 100});
  EXPECT_FALSE(standin::inMoveLoop());
  EXPECT_EQ(GetForegroundWindow(), browser);
  EXPECT_EQ(indicatorRect().left, kRightmostLeft);
  EXPECT_EQ(indicatorRect().top, kDefaultCorner.y + 100);
  const std::optional<POINT> saved = loadSavedPosition();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->x, kRightmostLeft);
  EXPECT_EQ(saved->y, kDefaultCorner.y + 100);
}

// Dropped at 658, inside the browser, the place is not clamped. Signing out comes before the read,
// so a position kept only for the session would be missing.
TEST_F(OtherProgramsTest, RememberedPositionOutlivesTheSession) {
  showBound();
  const POINT start = indicatorCentre();
  standin::press(start);
  standin::release(POINT{start.x - 100, start.y});
  standin::signOut();
  const std::optional<POINT> saved = loadSavedPosition();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->x, kDefaultCorner.x - 100);
}

TEST_F(OtherProgramsTest, TheMoveCursorShowsOverTheWholeIndicator) {
  showBound();
  const RECT r = indicatorRect();
  const HCURSOR move = LoadCursorW(nullptr, IDC_SIZEALL);
  for (const POINT at :
       {indicatorCentre(), POINT{r.left + 2, r.top + 2}, POINT{r.right - 3, r.bottom - 3}}) {
    standin::moveMouse(at);
    EXPECT_EQ(standin::cursor(), move);
  }
  // Over the browser the system shows its own.
  standin::moveMouse(POINT{r.left - 50, r.top});
  EXPECT_NE(standin::cursor(), move);
}

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct IntegerLimitsCase {
  const char* name;
  RECT browser;
  std::int32_t savedX, savedY;
  LONG shownX, shownY;
};

void PrintTo(const IntegerLimitsCase& c, std::ostream* out) { *out << c.name; }

class IntegerLimitsTest : public OtherProgramsTest,
                          public ::testing::WithParamInterface<IntegerLimitsCase> {};

TEST_P(IntegerLimitsTest, RememberedPositionsAtTheIntegerLimitsPlaceWithoutOverflow) {
  const IntegerLimitsCase& c = GetParam();
  // Monitors out at the limits too, so that the browser windows there are on a screen.
  standin::setMonitors(
      {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96},
       {{kMax - 2000, 0, kMax, 1080}, {kMax - 2000, 0, kMax, 1080}, 96},
       {{kMin, kMin, kMin + 2000, kMin + 1080}, {kMin, kMin, kMin + 2000, kMin + 1080}, 96}});
  standin::moveWindow(browser, c.browser);
  // Set before the first showing, which works out the place from it.
  state.hasSavedPosition = true;
  state.savedX = c.savedX;
  state.savedY = c.savedY;
  showBound();
  EXPECT_EQ(indicatorRect().left, c.shownX);
  EXPECT_EQ(indicatorRect().top, c.shownY);
}

// In the first three cases the remembered point is not over the browser, and the default corner is
// used, not the nearest edge; (kMin, kMin) is even on the third monitor, which does not count. In
// the fourth, kMax - 100 plus the width of 118 would pass the limit by 18, and the place comes out
// at kMax - 126. In the fifth the point is the browser's own corner and moves in by the margin of
// 8; subtracting anything from it would overflow.
const IntegerLimitsCase kIntegerLimitsCases[] = {
    {"far right and down", kBrowserRect, kMax, kMax, kDefaultCorner.x, kDefaultCorner.y},
    {"far left and up", kBrowserRect, kMin, kMin, kDefaultCorner.x, kDefaultCorner.y},
    {"mixed", kBrowserRect, kMax, kMin, kDefaultCorner.x, kDefaultCorner.y},
    {"a browser at the far edge, position inside it",
     {kMax - 1000, 0, kMax, 600},
     kMax - 100,
     300,
     kMax - kIndicatorWidth96 - kEdgeMargin,
     300},
    {"a browser at the near edge",
     {kMin, kMin, kMin + 800, kMin + 600},
     kMin,
     kMin,
     kMin + kEdgeMargin,
     kMin + kEdgeMargin},
};
INSTANTIATE_TEST_SUITE_P(At, IntegerLimitsTest, ::testing::ValuesIn(kIntegerLimitsCases),
                         CaseName{});

}  // namespace
