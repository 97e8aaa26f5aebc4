// What the system tells the indicator window of a new DPI (dragged onto a monitor of another
// scale, moved there by placement, or the scale changed), read as Windows gives it: the size the
// window proposes for a DPI, and the change made the decision's event
// (overlay/rules/decision.h), which says what the window does.
#pragma once

#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// WM_GETDPISCALEDSIZE: writes the indicator's size at the DPI in `wParam`, so that the
// rectangle the system then suggests has it; TRUE when it did.
LRESULT proposeScaledSize(WPARAM wParam, LPARAM lParam);

// WM_DPICHANGED: the system's own change, with its suggestion when that is the system's, decided
// and carried out by placement (overlay/placement.h). One that another program sent changes
// nothing.
void followDpiChange(OverlayState& state, WPARAM wParam, LPARAM lParam);
