// The indicator window's procedure: a drag handle that never activates, paints the pill,
// remembers where it was dragged, runs the placement timer and tears itself down.
#pragma once

#include "overlay/overlay_state.h"
#include "platform/win32.h"

LRESULT CALLBACK overlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Destroys the indicator window; its WM_DESTROY then stops the timer, releases the font and
// ends the message loop. The one way the window is destroyed: a WM_DESTROY that comes any
// other way was sent or posted by another program, and changes nothing.
void destroyIndicatorWindow(OverlayState& state);

// WM_EXITSIZEMOVE: clamps a drop over the bound browser window in front into it, then
// remembers the position in the state and in the registry.
void rememberDraggedPosition(OverlayState& state);
