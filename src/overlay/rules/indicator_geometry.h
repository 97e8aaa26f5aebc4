// The indicator's geometry: its size at a DPI, the default place below the browser's toolbar, the
// remembered place, and the margins it keeps inside the browser window and the screen, all at the
// DPI of the monitor it goes to. Nothing here asks the system.
#pragma once

#include <cstdint>

#include "overlay/rules/browser_screen.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// A length at 96 DPI, the base of Windows' scaling, in pixels at `dpi`.
std::int32_t scaleForDpi(std::int32_t pixelsAt96, UINT dpi);

struct IndicatorSize {
  std::int32_t width;
  std::int32_t height;
};

// 118 by 44 pixels at 96 DPI, scaled, so that the indicator is as large to the eye on every
// screen.
IndicatorSize indicatorSizeForDpi(UINT dpi);

// Whether the indicator keeps the size it has for `dpi`: it is made for that DPI already, or no
// DPI is known (0).
bool keepsItsSize(const OverlayState& state, UINT dpi);

// The distances of the position at 96 DPI; like the indicator's size they scale with the DPI of
// the browser window's monitor, so that the indicator sits below the browser's toolbar, which
// grows with the scale too.
inline constexpr std::int32_t kEdgeMargin = 8;
inline constexpr std::int32_t kDefaultRightInset = 24;
inline constexpr std::int32_t kDefaultTopInset = 88;

struct IndicatorInsets {
  std::int32_t margin;      // least distance kept from each edge
  std::int32_t rightInset;  // default gap between the indicator's and the window's right edges
  std::int32_t topInset;    // default distance from the window's top to the indicator's
};

IndicatorInsets indicatorInsets(UINT dpi);

// Keeps the indicator's top-left corner `margin` inside `browser`; the left and top margins win
// when the rectangle is too small to hold the indicator.
POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height, std::int32_t margin = kEdgeMargin);

// `rightInset` from the right edge, `topInset` below the top, clamped.
POINT defaultIndicatorPosition(const RECT& browser, std::int32_t width, std::int32_t height,
                               const IndicatorInsets& insets = indicatorInsets(96));

// Clamps `corner` into the screen's frame and then into its work area: where the frame is too
// small to hold the indicator with its margins, the work area wins, so the indicator is always
// wholly on a screen the user can see.
POINT clampIntoScreen(POINT corner, const BrowserScreen& screen, IndicatorSize size,
                      std::int32_t margin);

// Where the indicator goes on a screen, at the size for that screen's DPI.
struct IndicatorPlace {
  POINT corner;
  IndicatorSize size;
  UINT dpi;
};

// From hidden to shown on `screen`: at the remembered position when that overlaps the frame,
// else at the default, kept inside the frame and the work area.
IndicatorPlace placeToShow(const OverlayState& state, const BrowserScreen& screen);

// A drop over the bound window, whose screen is `screen`: kept inside its frame and work area,
// wherever the drag ended.
IndicatorPlace placeDropped(const OverlayState& state, POINT dropped, const BrowserScreen& screen);

// A shown indicator at `corner` that is no longer wholly within the work areas: moved into the
// work area of `screen`.
IndicatorPlace placeOnWorkArea(const OverlayState& state, POINT corner,
                               const BrowserScreen& screen);
