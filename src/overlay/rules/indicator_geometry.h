// Where the indicator goes: the default place below the browser's toolbar, the remembered place,
// the margins it keeps inside the browser window and the screen, all at the DPI of the browser
// window's monitor. Nothing here asks the system.
#pragma once

#include <cstdint>

#include "overlay/indicator_scale.h"
#include "overlay/rules/browser_screen.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// The distances of the placement at 96 DPI; like the indicator's size they scale with the DPI
// of the browser window's monitor, so that the indicator sits below the browser's toolbar, which
// grows with the scale too.
inline constexpr std::int32_t kEdgeMargin = 8;
inline constexpr std::int32_t kDefaultRightInset = 24;
inline constexpr std::int32_t kDefaultTopInset = 88;

struct PlacementInsets {
  std::int32_t margin;      // least distance kept from each edge
  std::int32_t rightInset;  // default gap between the indicator's and the window's right edges
  std::int32_t topInset;    // default distance from the window's top to the indicator's
};

PlacementInsets placementInsets(UINT dpi);

// Keeps the indicator's top-left corner `margin` inside `browser`; the left and top margins win
// when the rectangle is too small to hold the indicator.
POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height, std::int32_t margin = kEdgeMargin);

// `rightInset` from the right edge, `topInset` below the top, clamped.
POINT defaultIndicatorPosition(const RECT& browser, std::int32_t width, std::int32_t height,
                               const PlacementInsets& insets = placementInsets(96));

// Clamps `corner` into the screen's frame and then into its work area: where the frame is too
// small to hold the indicator with its margins, the work area wins, so the indicator is always
// wholly on a screen the user can see.
POINT keepOnScreen(POINT corner, const BrowserScreen& screen, std::int32_t width,
                   std::int32_t height, std::int32_t margin);

// Where the indicator of `size` goes when it changes from hidden to shown on `screen`: at the
// remembered position when that overlaps the frame, else at the default.
POINT showPosition(const OverlayState& state, const BrowserScreen& screen, IndicatorSize size);
