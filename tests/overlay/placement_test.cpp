#include "overlay/placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "overlay_fixture.h"
#include "support/case_name.h"

namespace {

bool samePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

class PlacementTest : public OverlayTest {};

struct ShownPositionCase {
  const char* name;
  std::optional<POINT> saved;
  RECT browser;
  bool rectReadable;
  POINT expected;
};

void PrintTo(const ShownPositionCase& c, std::ostream* out) { *out << c.name; }

class ShownPositionTest : public PlacementTest,
                          public ::testing::WithParamInterface<ShownPositionCase> {};

TEST_P(ShownPositionTest, ShownPositionFromDefaultOrRememberedPosition) {
  const ShownPositionCase& c = GetParam();
  if (c.saved) {
    state.hasSavedPosition = true;
    state.savedX = c.saved->x;
    state.savedY = c.saved->y;
  }
  standin::moveWindow(browser, c.browser);
  standin::setRectReadable(browser, c.rectReadable);
  hide();
  standin::clearCalls();
  ASSERT_EQ(updateAll(), 1);

  const auto placed = standin::callsNamed("SetWindowPos");
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].args,
            (std::vector<std::int64_t>{standin::handleId(window), standin::handleId(HWND_TOPMOST),
                                       c.expected.x, c.expected.y, 118, 44,
                                       SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER}));
  const RECT r = indicatorRect();
  EXPECT_TRUE(samePoint({r.left, r.top}, c.expected));
  // Showing never changes the remembered position.
  EXPECT_EQ(state.hasSavedPosition, c.saved.has_value());
  if (c.saved) {
    EXPECT_TRUE(samePoint({state.savedX, state.savedY}, *c.saved));
  }
}

// Pinned: the places of an indicator of 118 by 44 pixels over the browser (100, 50, 900, 650) at
// 96 DPI, and its size in the SetWindowPos above, as literals; they fail on purpose when the
// indicator's size or distances (overlay/rules/indicator_geometry.h) change.
const ShownPositionCase kShownPositionCases[] = {
    {"default", std::nullopt, kBrowserRect, true, {758, 138}},
    {"remembered, clamped from the right", POINT{850, 300}, kBrowserRect, true, {774, 300}},
    {"remembered, clamped from above left", POINT{20, 10}, kBrowserRect, true, {108, 58}},
    {"remembered, only touching the right edge, counts as outside",
     POINT{900, 300},
     kBrowserRect,
     true,
     {758, 138}},
    {"browser too small", std::nullopt, {100, 100, 200, 150}, true, {108, 108}},
    {"unreadable rectangle: the primary screen",
     std::nullopt,
     kBrowserRect,
     false,
     {1920 - 118 - 24, 88}},
};
INSTANTIATE_TEST_SUITE_P(From, ShownPositionTest, ::testing::ValuesIn(kShownPositionCases),
                         CaseName{});

TEST_F(PlacementTest, ShownIndicatorIsNeverMovedByATick) {
  hide();
  ASSERT_EQ(updateAll(), 1);
  const RECT before = indicatorRect();
  standin::moveWindow(browser, {300, 200, 1100, 800});
  standin::clearCalls();
  tick();
  const auto calls = standin::callsNamed("SetWindowPos");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::int64_t>{
                               standin::handleId(window), standin::handleId(HWND_TOPMOST), 0, 0, 0,
                               0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER}));
  const RECT after = indicatorRect();
  EXPECT_TRUE(samePoint({after.left, after.top}, {before.left, before.top}));
  EXPECT_TRUE(standin::windowRecord(window).topmost);
}

TEST_F(PlacementTest, ComingBackAfterAMoveUsesTheNewRectangle) {
  hide();
  updateAll();
  standin::setForeground(nullptr);
  tick();
  standin::moveWindow(browser, {300, 200, 1100, 800});
  standin::setForeground(browser);
  ASSERT_EQ(updateAll(), 1);
  const RECT r = indicatorRect();
  EXPECT_TRUE(samePoint({r.left, r.top},
                        {1100 - kIndicatorWidth96 - kDefaultRightInset, 200 + kDefaultTopInset}));
}

TEST_F(PlacementTest, IdleTickMakesNoForegroundQuery) {
  standin::clearCalls();
  tick();
  EXPECT_TRUE(standin::callsNamed("OpenProcess").empty());
  hide();
  updateAll();
  standin::clearCalls();
  tick();
  EXPECT_EQ(standin::callsNamed("OpenProcess").size(), 1u);
}

}  // namespace
