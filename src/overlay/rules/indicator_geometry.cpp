#include "overlay/rules/indicator_geometry.h"

#include <algorithm>
#include <limits>

namespace {

// Sizes are given at the system's base DPI.
constexpr int kBaseDpi = 96;

// The size the indicator has at `dpi` once it is made for it.
IndicatorSize sizeAt(const OverlayState& state, UINT dpi) {
  if (keepsItsSize(state, dpi)) return IndicatorSize{state.width, state.height};
  return indicatorSizeForDpi(dpi);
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

bool keepsItsSize(const OverlayState& state, UINT dpi) { return dpi == 0 || dpi == state.dpi; }

IndicatorInsets indicatorInsets(UINT dpi) {
  return IndicatorInsets{scaleForDpi(kEdgeMargin, dpi), scaleForDpi(kDefaultRightInset, dpi),
                         scaleForDpi(kDefaultTopInset, dpi)};
}

POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height, std::int32_t margin) {
  return clampPoint(x, y, browser, width, height, margin);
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
      clampPoint(corner.x, corner.y, screen.frame, size.width, size.height, margin);
  // The frame lies within the work area, so this changes only a corner the frame could not hold.
  return clampPoint(inFrame.x, inFrame.y, screen.work, size.width, size.height, margin);
}

IndicatorPlace placeToShow(const OverlayState& state, const BrowserScreen& screen) {
  const IndicatorSize size = sizeAt(state, screen.dpi);
  const IndicatorInsets insets = indicatorInsets(screen.dpi);
  POINT corner = defaultIndicatorPosition(screen.frame, size.width, size.height, insets);
  if (state.hasSavedPosition) {
    const RECT saved{state.savedX, state.savedY, farEdge(state.savedX, size.width),
                     farEdge(state.savedY, size.height)};
    RECT overlap{};
    if (IntersectRect(&overlap, &saved, &screen.frame)) corner = POINT{state.savedX, state.savedY};
  }
  return IndicatorPlace{clampIntoScreen(corner, screen, size, insets.margin), size, screen.dpi};
}

IndicatorPlace placeDropped(const OverlayState& state, POINT dropped, const BrowserScreen& screen) {
  const IndicatorSize size = sizeAt(state, screen.dpi);
  return IndicatorPlace{clampIntoScreen(dropped, screen, size, indicatorInsets(screen.dpi).margin),
                        size, screen.dpi};
}

IndicatorPlace placeOnWorkArea(const OverlayState& state, POINT corner,
                               const BrowserScreen& screen) {
  const IndicatorSize size = sizeAt(state, screen.dpi);
  return IndicatorPlace{clampIntoBrowserRect(corner.x, corner.y, screen.work, size.width,
                                             size.height, indicatorInsets(screen.dpi).margin),
                        size, screen.dpi};
}
