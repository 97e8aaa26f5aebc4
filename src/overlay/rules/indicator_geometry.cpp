#include "overlay/rules/indicator_geometry.h"

#include <algorithm>
#include <limits>

namespace {

// Placement computes in 64 bits: a remembered position is the user's to edit in the registry,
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

PlacementInsets placementInsets(UINT dpi) {
  return PlacementInsets{scaleForDpi(kEdgeMargin, dpi), scaleForDpi(kDefaultRightInset, dpi),
                         scaleForDpi(kDefaultTopInset, dpi)};
}

POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height, std::int32_t margin) {
  return clampPoint(x, y, browser, width, height, margin);
}

POINT defaultIndicatorPosition(const RECT& browser, std::int32_t width, std::int32_t height,
                               const PlacementInsets& insets) {
  return clampPoint(std::int64_t{browser.right} - width - insets.rightInset,
                    std::int64_t{browser.top} + insets.topInset, browser, width, height,
                    insets.margin);
}

POINT keepOnScreen(POINT corner, const BrowserScreen& screen, std::int32_t width,
                   std::int32_t height, std::int32_t margin) {
  const POINT inFrame = clampPoint(corner.x, corner.y, screen.frame, width, height, margin);
  // The frame lies within the work area, so this changes only a corner the frame could not hold.
  return clampPoint(inFrame.x, inFrame.y, screen.work, width, height, margin);
}

POINT showPosition(const OverlayState& state, const BrowserScreen& screen, IndicatorSize size) {
  const PlacementInsets insets = placementInsets(screen.dpi);
  POINT corner = defaultIndicatorPosition(screen.frame, size.width, size.height, insets);
  if (state.hasSavedPosition) {
    const RECT saved{state.savedX, state.savedY, farEdge(state.savedX, size.width),
                     farEdge(state.savedY, size.height)};
    RECT overlap{};
    if (IntersectRect(&overlap, &saved, &screen.frame)) corner = POINT{state.savedX, state.savedY};
  }
  return keepOnScreen(corner, screen, size.width, size.height, insets.margin);
}
