// What the indicator window does when the system tells it of a new DPI (dragged onto a monitor
// of another scale, moved there by placement, or the scale changed): it takes the size for it.
// Displays and work areas that changed are the decision's (overlay/rules/decision.h).
#pragma once

#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// WM_GETDPISCALEDSIZE: writes the indicator's size at the DPI in `wParam`, so that the
// rectangle the system then suggests has it; TRUE when it did.
LRESULT proposeScaledSize(WPARAM wParam, LPARAM lParam);

// WM_DPICHANGED: the indicator takes its size, font and region for the new DPI. Inside the
// move loop it goes where the system suggests, which keeps it under the pointer; otherwise it
// keeps its top-left corner.
void followDpiChange(OverlayState& state, WPARAM wParam, LPARAM lParam);
