// The indicator made for one DPI on the system: the label's font and the pill-shaped region of
// its window, at the size the rules give for that DPI (overlay/rules/indicator_geometry.h).
#pragma once

#include "overlay/rules/indicator_geometry.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// Makes the indicator's size, font and region for `dpi`, `size` being its size there, unless
// they are made for it already; returns whether they changed. The window (when there is one yet)
// is not moved or resized: the caller's next SetWindowPos does that with the new size. A font
// that cannot be made leaves the old one in use.
bool scaleIndicator(OverlayState& state, UINT dpi, IndicatorSize size);

// Puts `font` in place as the label's font and deletes the one it replaces; null releases it.
void replaceLabelFont(OverlayState& state, HFONT font);

// Gives the indicator window its pill shape for the state's size: both ends half circles.
void shapeIndicator(const OverlayState& state);
