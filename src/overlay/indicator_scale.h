// The indicator at one DPI: its size, the label's font and the pill-shaped region of its window.
// The sizes are given at 96 DPI, the base of Windows' scaling, and scaled to the DPI of the
// monitor the indicator is shown on, so that it is as large to the eye on every screen.
#pragma once

#include <cstdint>

#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// A length at 96 DPI, in pixels at `dpi`.
std::int32_t scaleForDpi(std::int32_t pixelsAt96, UINT dpi);

struct IndicatorSize {
  std::int32_t width;
  std::int32_t height;
};

// 118 by 44 pixels at 96 DPI, scaled.
IndicatorSize indicatorSizeForDpi(UINT dpi);

// The size scaleIndicator(state, dpi) leaves the indicator at: the size for `dpi`, or the size it
// has when `dpi` is 0 or the one it is made for already.
IndicatorSize indicatorSizeAfterScaling(const OverlayState& state, UINT dpi);

// Makes the indicator's size, font and region for `dpi` unless they are made for it already;
// returns whether they changed. The window (when there is one yet) is not moved or resized:
// the caller's next SetWindowPos does that with the new size. A font that cannot be made leaves
// the old one in use.
bool scaleIndicator(OverlayState& state, UINT dpi);

// Puts `font` in place as the label's font and deletes the one it replaces; null releases it.
void replaceLabelFont(OverlayState& state, HFONT font);

// Gives the indicator window its pill shape for the state's size: both ends half circles.
void shapeIndicator(const OverlayState& state);
