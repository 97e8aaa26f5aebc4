// The indicator's geometry: its size at a DPI, the default place below the browser's toolbar, the
// remembered place, and the margins it keeps inside the browser window and the screen, all at the
// DPI of the monitor it goes to. Nothing here asks the system.
#pragma once

#include <cstdint>
#include <optional>

#include "overlay/rules/browser_screen.h"
#include "platform/win32.h"

// The indicator's size at 96 DPI. Start-up scales it to the system DPI; each time the indicator
// is shown it is scaled to the DPI of the browser window's monitor.
inline constexpr std::int32_t kIndicatorWidth96 = 118;
inline constexpr std::int32_t kIndicatorHeight96 = 44;

// A length at 96 DPI, the base of Windows' scaling, in pixels at `dpi`.
std::int32_t scaleForDpi(std::int32_t pixelsAt96, UINT dpi);

struct IndicatorSize {
  std::int32_t width;
  std::int32_t height;
};

// kIndicatorWidth96 by kIndicatorHeight96, scaled, so that the indicator is as large to the eye
// on every screen.
IndicatorSize indicatorSizeForDpi(UINT dpi);

// Whether the indicator, made for `madeFor`, keeps the size it has for `dpi`: it is made for that
// DPI already, or no DPI is known (0).
bool keepsItsSize(UINT madeFor, UINT dpi);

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

// The same margin rule on a screen's work area, the screen less the task bar: keeps the
// indicator wholly where the user can see it.
POINT clampIntoWorkArea(POINT corner, const RECT& work, IndicatorSize size, std::int32_t margin);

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

// Each place below is for an indicator that has `size` now, made for the DPI `madeFor`, and goes
// to `screen`, where it takes the size for that screen's DPI.

// From hidden to shown: at the remembered position `saved` when that overlaps the frame, else at
// the default, kept inside the frame and the work area.
IndicatorPlace placeToShow(std::optional<POINT> saved, IndicatorSize size, UINT madeFor,
                           const BrowserScreen& screen);

// A drop at `dropped` over the bound window: kept inside its frame and work area, wherever the
// drag ended.
IndicatorPlace placeDropped(POINT dropped, IndicatorSize size, UINT madeFor,
                            const BrowserScreen& screen);

// A shown indicator at `corner` that is no longer wholly within the work areas: moved into the
// work area of `screen`.
IndicatorPlace placeOnWorkArea(POINT corner, IndicatorSize size, UINT madeFor,
                               const BrowserScreen& screen);
