// Whether the indicator is shown, and where: the binding rules applied after every state
// message and on every placement tick, and the position a drag leaves it at.
#pragma once

#include <cstdint>

#include "overlay/overlay_state.h"
#include "platform/win32.h"

inline constexpr std::int32_t kEdgeMargin = 8;
inline constexpr std::int32_t kDefaultRightInset = 24;
inline constexpr std::int32_t kDefaultTopInset = 88;

// Keeps the indicator's top-left corner kEdgeMargin inside `browser`; the left and top
// margins win when the rectangle is too small to hold the indicator.
POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height);

// kDefaultRightInset from the right edge, kDefaultTopInset below the top, clamped.
POINT defaultIndicatorPosition(const RECT& browser, std::int32_t width, std::int32_t height);

// The browser rectangle used when a window's own cannot be read: the primary screen.
RECT primaryScreenRect();

// The browser window's rectangle, or the primary screen's when it cannot be read.
RECT browserRectOrScreen(HWND browser);

// Applies the binding rules (overlay/binding.h) to what Windows reports, then shows, keeps or
// hides the indicator; true when it is shown.
bool updatePlacement(OverlayState& state);

// Hides the indicator if it is shown.
void hideIndicator(OverlayState& state);

// WM_EXITSIZEMOVE: clamps a drop over the bound browser window in front into it, then
// remembers the position in the state and in the registry.
void rememberDraggedPosition(OverlayState& state);
