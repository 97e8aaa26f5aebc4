#include "overlay/rules/indicator_geometry.h"

#include <algorithm>
#include <limits>

namespace {

// Sizes are given at the system's base DPI.
constexpr int kBaseDpi = 96;

// The size the indicator that has `size` for `madeFor` has at `dpi` once it is made for it.
IndicatorSize sizeAt(IndicatorSize size, UINT madeFor, UINT dpi) {
  return keepsItsSize(madeFor, dpi) ? size : indicatorSizeForDpi(dpi);
}

// Positions compute in 64 bits: a remembered position is the user's to edit in the registry,
// so coordinates near the 32-bit limits must not overflow.
LONG clampAxis(std::int64_t value, std::int64_t low, std::int64_t high) {
  return static_cast<LONG>(std::min(std::max(value, low), std::max(high, low)));
}

POINT clampPoint(std::int64_t x, std::int64_t y, const RECT& browser, std::int32_t width,
                 std::int32_t height, std::int32_t margin) {
  const std::int64_t lowX = std::int64_t{browser.left} + margin;
  const std::int64_t highX = std::int64_t{browser.right} - width - margin;
  const std::int64_t lowY = std::int64_t{browser.top} + margin;
  const std::int64_t highY = std::int64_t{browser.bottom} - height - margin;
  return POINT{clampAxis(x, lowX, highX), clampAxis(y, lowY, highY)};
}

// The far edge of a rectangle that starts at `start`, saturated at the largest coordinate: no
// browser rectangle reaches beyond it, so an overlap test gives the same answer as in 64 bits.
LONG farEdge(std::int32_t start, std::int32_t size) {
  return static_cast<LONG>(
      std::min<std::int64_t>(std::int64_t{start} + size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t scaleForDpi(std::int32_t pixelsAt96, UINT dpi) {
  return MulDiv(pixelsAt96, static_cast<int>(dpi), kBaseDpi);
}

IndicatorSize indicatorSizeForDpi(UINT dpi) {
  return IndicatorSize{scaleForDpi(kIndicatorWidth96, dpi), scaleForDpi(kIndicatorHeight96, dpi)};
}

bool keepsItsSize(UINT madeFor, UINT dpi) { return dpi == 0 || dpi == madeFor; }

IndicatorInsets indicatorInsets(UINT dpi) {
  return IndicatorInsets{scaleForDpi(kEdgeMargin, dpi), scaleForDpi(kDefaultRightInset, dpi),
                         scaleForDpi(kDefaultTopInset, dpi)};
}

POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height, std::int32_t margin) {
  return clampPoint(x, y, browser, width, height, margin);
}

POINT clampIntoWorkArea(POINT corner, const RECT& work, IndicatorSize size, std::int32_t margin) {
  return clampPoint(corner.x, corner.y, work, size.width, size.height, margin);
}

POINT defaultIndicatorPosition(const RECT& browser, std::int32_t width, std::int32_t height,
                               const IndicatorInsets& insets) {
  return clampPoint(std::int64_t{browser.right} - width - insets.rightInset,
                    std::int64_t{browser.top} + insets.topInset, browser, width, height,
                    insets.margin);
}

POINT clampIntoScreen(POINT corner, const BrowserScreen& screen, IndicatorSize size,
                      std::int32_t margin) {
  const POINT inFrame =
      clampIntoBrowserRect(corner.x, corner.y, screen.frame, size.width, size.height, margin);
  // The frame lies within the work area, so this changes only a corner the frame could not hold.
  return clampIntoWorkArea(inFrame, screen.work, size, margin);
}

IndicatorPlace placeToShow(std::optional<POINT> saved, IndicatorSize size, UINT madeFor,
                           const BrowserScreen& screen) {
  const IndicatorSize there = sizeAt(size, madeFor, screen.dpi);
  const IndicatorInsets insets = indicatorInsets(screen.dpi);
  POINT corner = defaultIndicatorPosition(screen.frame, there.width, there.height, insets);
  if (saved) {
    const RECT savedRect{saved->x, saved->y, farEdge(saved->x, there.width),
                         farEdge(saved->y, there.height)};
    RECT overlap{};
    if (IntersectRect(&overlap, &savedRect, &screen.frame)) corner = *saved;
  }
  return IndicatorPlace{clampIntoScreen(corner, screen, there, insets.margin), there, screen.dpi};
}

IndicatorPlace placeDropped(POINT dropped, IndicatorSize size, UINT madeFor,
                            const BrowserScreen& screen) {
  const IndicatorSize there = sizeAt(size, madeFor, screen.dpi);
  return IndicatorPlace{clampIntoScreen(dropped, screen, there, indicatorInsets(screen.dpi).margin),
                        there, screen.dpi};
}

IndicatorPlace placeOnWorkArea(POINT corner, IndicatorSize size, UINT madeFor,
                               const BrowserScreen& screen) {
  const IndicatorSize there = sizeAt(size, madeFor, screen.dpi);
  return IndicatorPlace{
      clampIntoWorkArea(corner, screen.work, there, indicatorInsets(screen.dpi).margin), there,
      screen.dpi};
}
