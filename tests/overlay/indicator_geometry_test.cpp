// The indicator's geometry on its own (overlay/rules/indicator_geometry.h): both builds run
// these.
#include "overlay/rules/indicator_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr RECT kBrowserRect{100, 50, 900, 650};

bool samePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// Pinned, here and in DefaultIndicatorPosition: the margin of 8 pixels and the default place 24 in
// from the right edge and 88 down (kEdgeMargin, kDefaultRightInset, kDefaultTopInset at 96 DPI),
// for an indicator of 118 by 44 over the browser window (100, 50, 900, 650).
TEST(ClampIntoBrowserRect, KeepsEightPixelsInsideEveryEdge) {
  struct Case {
    const char* name;
    POINT desired;
    RECT browser;
    POINT expected;
  };
  const Case cases[] = {
      {"inside stays", {300, 300}, kBrowserRect, {300, 300}},
      {"past the right edge", {850, 300}, kBrowserRect, {774, 300}},
      {"above and left", {20, 10}, kBrowserRect, {108, 58}},
      {"below the bottom", {300, 640}, kBrowserRect, {300, 598}},
      {"too small: left and top margins win", {150, 120}, {100, 100, 200, 150}, {108, 108}},
      {"far off screen does not overflow", {-2147483647 - 1, 2147483647}, kBrowserRect, {108, 598}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT p = clampIntoBrowserRect(c.desired.x, c.desired.y, c.browser, 118, 44);
    EXPECT_TRUE(samePoint(p, c.expected)) << p.x << "," << p.y;
  }
}

TEST(ClampIntoWorkArea, KeepsTheMarginInsideTheScreenLessItsTaskBar) {
  constexpr RECT kWork{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    POINT desired;
    RECT work;
    std::int32_t margin;
    POINT expected;
  };
  const Case cases[] = {
      {"inside stays", {300, 300}, kWork, 8, {300, 300}},
      {"past the right edge and into the task bar", {1850, 1030}, kWork, 8, {1794, 988}},
      {"above and left of a screen left of the primary",
       {-2600, -300},
       {-2560, -200, 0, 1240},
       16,
       {-2544, -184}},
      {"too small: left and top margins win", {150, 120}, {100, 100, 200, 150}, 12, {112, 112}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT p = clampIntoWorkArea(c.desired, c.work, IndicatorSize{118, 44}, c.margin);
    EXPECT_TRUE(samePoint(p, c.expected)) << p.x << "," << p.y;
  }
}

TEST(DefaultIndicatorPosition, NearTheTopRightCorner) {
  EXPECT_TRUE(samePoint(defaultIndicatorPosition(kBrowserRect, 118, 44), {758, 138}));
  EXPECT_TRUE(samePoint(defaultIndicatorPosition({100, 100, 200, 150}, 118, 44), {108, 108}));
}

// Pinned: the indicator is 118 by 44 pixels at 96 DPI and 177 by 66 at 144; these fail on purpose
// when kIndicatorWidth96 or kIndicatorHeight96 changes.
TEST(IndicatorSizeForDpi, ItsFixedSizeAt100And150Percent) {
  EXPECT_EQ(indicatorSizeForDpi(96).width, 118);
  EXPECT_EQ(indicatorSizeForDpi(96).height, 44);
  EXPECT_EQ(indicatorSizeForDpi(144).width, 177);
  EXPECT_EQ(indicatorSizeForDpi(144).height, 66);
  // At 200 %, twice its size at 100 %.
  EXPECT_EQ(indicatorSizeForDpi(192).width, 2 * kIndicatorWidth96);
  EXPECT_EQ(indicatorSizeForDpi(192).height, 2 * kIndicatorHeight96);
}

TEST(ScaleForDpi, RoundsToTheNearestPixel) {
  struct Case {
    std::int32_t at96;
    UINT dpi;
    std::int32_t expected;
  };
  const Case cases[] = {
      {118, 96, 118}, {24, 144, 36}, {118, 120, 148}, {7, 144, 11}, {44, 120, 55}, {88, 192, 176},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at96) + " at " + std::to_string(c.dpi));
    EXPECT_EQ(scaleForDpi(c.at96, c.dpi), c.expected);
  }
}

TEST(PlaceToShow, AtTheSizeForTheScreensDpiUnlessMadeForItOrNoneIsKnown) {
  struct Case {
    const char* name;
    UINT madeFor;
    UINT screenDpi;
    IndicatorSize expected;
  };
  // An indicator whose size is none that a DPI gives, so that a kept size shows.
  constexpr IndicatorSize kOdd{100, 40};
  const Case cases[] = {
      {"made for the screen's DPI: kept", 144, 144, kOdd},
      {"the screen's DPI unknown: kept", 144, 0, kOdd},
      {"made for another DPI: the size for the screen's", 96, 144, indicatorSizeForDpi(144)},
      {"not made yet: the size for the screen's", 0, 96, indicatorSizeForDpi(96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BrowserScreen screen{kBrowserRect, RECT{0, 0, 1920, 1080}, c.screenDpi};
    const IndicatorPlace place = placeToShow(std::nullopt, kOdd, c.madeFor, screen);
    EXPECT_EQ(place.size.width, c.expected.width);
    EXPECT_EQ(place.size.height, c.expected.height);
    EXPECT_EQ(place.dpi, c.screenDpi);
  }
}

}  // namespace
