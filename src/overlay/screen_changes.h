// What the indicator does when the screens change under it: the system tells it of a new DPI
// (dragged onto a monitor of another scale, moved there by placement, or the scale changed),
// and of displays and work areas that changed.
#pragma once

#include "overlay/overlay_state.h"
#include "platform/win32.h"

// WM_GETDPISCALEDSIZE: writes the indicator's size at the DPI in `wParam`, so that the
// rectangle the system then suggests has it; TRUE when it did.
LRESULT proposeScaledSize(WPARAM wParam, LPARAM lParam);

// WM_DPICHANGED: the indicator takes its size, font and region for the new DPI. Inside the
// move loop it goes where the system suggests, which keeps it under the pointer; otherwise it
// keeps its top-left corner.
void followDpiChange(OverlayState& state, WPARAM wParam, LPARAM lParam);

// WM_DISPLAYCHANGE, and WM_SETTINGCHANGE for the work area: a shown indicator that is no longer
// wholly within the work areas (its monitor unplugged, the task bar grown over it) moves back
// into the work area of the bound window's monitor. Otherwise it stays where it is.
void keepIndicatorOnScreen(OverlayState& state);
