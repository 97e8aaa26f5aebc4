// The indicator among the browser's own windows: its popups, bubbles and menus are top-level
// windows owned by the frame, some of which take the front when they open; its detached tool
// windows and picture-in-picture are unowned windows of the same program.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "overlay/position_store.h"
#include "overlay_fixture.h"
#include "support/case_name.h"

namespace {

// Right and bottom are the corner plus the size at 96 DPI, so a comparison with this rectangle
// checks the indicator's size along with its place.
constexpr RECT kDefaultPlace{kDefaultCorner.x, kDefaultCorner.y,
                             kDefaultCorner.x + kIndicatorWidth96,
                             kDefaultCorner.y + kIndicatorHeight96};

// RECT has no operator== of its own, so the four edges are compared one by one.
bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class BrowserPopupsTest : public OverlayTest {
 protected:
  void SetUp() override {
    // The record is cleared before the base set-up runs; cleared afterwards, it would lose
    // whatever that set-up had stored in it.
    state = OverlayState{};
    OverlayTest::SetUp();
  }
  // Brings the indicator up the ordinary way: the hide arms the frame in front, the update binds
  // and shows it. A failed ASSERT leaves only this helper, and the calling test goes on.
  void showBound() {
    hide();
    ASSERT_EQ(updateAll(), 1);
    ASSERT_TRUE(sameRect(indicatorRect(), kDefaultPlace));
  }
  // The extension's popup opens from the toolbar and takes the front.
  HWND openPopup() {
    // The last argument makes the popup take the front. The check after it is an EXPECT because
    // ASSERT needs a function that returns void.
    const HWND popup = standin::addOwnedWindow(browser, kPopupRect, true);
    EXPECT_EQ(GetForegroundWindow(), popup);
    return popup;
  }
  // Checks the record, the window's visibility and its rectangle together, so an indicator that
  // stayed visible but moved fails too.
  void expectShownAtTheDefaultPlace() {
    EXPECT_TRUE(state.shown);
    EXPECT_TRUE(standin::windowRecord(window).visible);
    EXPECT_TRUE(sameRect(indicatorRect(), kDefaultPlace));
  }
};

// The popup is in front when the hide arrives, yet the candidate must be the frame that owns it.
// Had the popup been armed, closing it would lose the binding in the middle of a recording.
TEST_F(BrowserPopupsTest, ARecordingStartedFromThePopupBelongsToTheFrame) {
  const HWND popup = openPopup();
  EXPECT_EQ(hide(), 0);
  EXPECT_EQ(state.candidateWindow, browser);
  EXPECT_EQ(updateAll(), 1);
  EXPECT_EQ(state.boundWindow, browser);
  expectShownAtTheDefaultPlace();

  // The popup closes: the front goes back to the frame, and the pill stays, without a message.
  standin::closeWindow(popup);
  ASSERT_EQ(GetForegroundWindow(), browser);
  // Only a tick runs between the popup closing and the check, so the indicator must have stayed
  // without the help of an update.
  tick();
  expectShownAtTheDefaultPlace();
  EXPECT_EQ(bindingState(state), BindingState::Bound);
  EXPECT_EQ(updateAll(), 1);
  expectShownAtTheDefaultPlace();
}

struct PopupCase {
  const char* name;
  // False stands for a window such as a menu, which opens over the frame while the frame keeps the
  // front.
  bool takesFront;
};

void PrintTo(const PopupCase& c, std::ostream* out) { *out << c.name; }

class PopupOverTheIndicatorTest : public BrowserPopupsTest,
                                  public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupOverTheIndicatorTest, APopupOverTheShownIndicatorLeavesItShownInPlace) {
  const PopupCase& c = GetParam();
  showBound();
  const HWND popup = standin::addOwnedWindow(browser, kPopupRect, c.takesFront);
  EXPECT_EQ(GetForegroundWindow(), c.takesFront ? popup : browser);
  // Two ticks, so that a state left behind by the first one would show at the second.
  tick();
  tick();
  expectShownAtTheDefaultPlace();
  // Were this flag turned off by the popup, the indicator would stay hidden until another update,
  // even after the popup had closed.
  EXPECT_TRUE(state.targetWindowFocused);
  // Topmost, the pill stays above the popup.
  EXPECT_EQ(standin::zOrder().front(), window);
  standin::closeWindow(popup);
  tick();
  expectShownAtTheDefaultPlace();
  EXPECT_EQ(GetForegroundWindow(), browser);
}

const PopupCase kPopupCases[] = {{"a popup that takes the front", true}, {"a menu", false}};
INSTANTIATE_TEST_SUITE_P(With, PopupOverTheIndicatorTest, ::testing::ValuesIn(kPopupCases),
                         CaseName{});

struct OtherWindowCase {
  const char* name;
  bool topmost;
};

void PrintTo(const OtherWindowCase& c, std::ostream* out) { *out << c.name; }

class BrowsersOtherWindowTest : public BrowserPopupsTest,
                                public ::testing::WithParamInterface<OtherWindowCase> {};

// Ownership makes the difference: these windows belong to the browser's program but no owner leads
// from them to the bound frame, so they count as another window in front.
TEST_P(BrowsersOtherWindowTest, TheBrowsersOtherWindowsInFrontHideItUntilTheNextUpdate) {
  const OtherWindowCase& c = GetParam();
  showBound();
  // Same program as the frame, but not owned by it, unlike the windows from addOwnedWindow().
  const HWND other = standin::addWindowOf(browser, {300, 200, 1100, 700});
  if (c.topmost) standin::setTopmost(other, true);
  standin::setForeground(other);
  tick();
  EXPECT_FALSE(state.shown);
  EXPECT_FALSE(state.targetWindowFocused);
  // The message reports the window as focused, but the overlay's own look at the front overrules
  // it and the answer is 0.
  EXPECT_EQ(updateAll(), 0);

  standin::setForeground(browser);
  // The frame is in front again, but a tick never shows a hidden indicator here; the update below
  // does.
  tick();
  EXPECT_FALSE(state.shown);
  EXPECT_EQ(updateAll(), 1);
  expectShownAtTheDefaultPlace();
}

const OtherWindowCase kOtherWindowCases[] = {{"a detached tool window", false},
                                             {"picture-in-picture", true}};
INSTANTIATE_TEST_SUITE_P(With, BrowsersOtherWindowTest, ::testing::ValuesIn(kOtherWindowCases),
                         CaseName{});

TEST_F(BrowserPopupsTest, APopupOfAnotherBrowserWindowIsThatWindow) {
  // The second frame is added without taking the front, as showBound() needs `browser` there. Its
  // popup then takes the front, and its owner is not the bound window.
  const HWND second = standin::addWindow(kChromePath, {200, 100, 1000, 700});
  showBound();
  standin::addOwnedWindow(second, kPopupRect, true);
  tick();
  EXPECT_FALSE(state.shown);
  EXPECT_FALSE(state.targetWindowFocused);
  EXPECT_EQ(state.boundWindow, browser);
}

// Both moves are 100 pixels. Downwards there is room, so the top moves by the full 100; to the
// right the frame's edge is nearer, so the left stops at kRightmostLeft.
TEST_F(BrowserPopupsTest, ADropWhileThePopupIsInFrontIsClampedIntoTheFrame) {
  showBound();
  openPopup();
  const POINT grip = indicatorCentre();
  // Dropped beyond the frame's right edge; inside the popup's rectangle it would stop 20 pixels
  // further left.
  const POINT drop{grip.x + 100, grip.y + 100};
  standin::press(grip);
  // The drag and the release mean nothing outside the system's move loop, so the test stops here
  // if the press did not start one.
  ASSERT_TRUE(standin::inMoveLoop());
  standin::dragTo(drop);
  standin::release(drop);
  EXPECT_EQ(indicatorRect().left, kRightmostLeft);
  EXPECT_EQ(indicatorRect().top, kDefaultCorner.y + 100);
  // The clamped place is what gets stored, not the point of the drop, so a later show starts from
  // where the indicator really stood.
  const std::optional<POINT> saved = loadSavedPosition();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->x, kRightmostLeft);
  EXPECT_EQ(saved->y, kDefaultCorner.y + 100);
}

}  // namespace
