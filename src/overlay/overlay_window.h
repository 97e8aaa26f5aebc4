// The indicator window: its class, the window as start-up creates it (hidden, with its pill
// shape, opaque layering and exclusion from screen captures), its procedure and its teardown.
// The procedure is a drag handle that never activates, paints the pill, remembers where it
// was dragged, runs the placement timer and hands the reader thread's messages to the
// handlers.
#pragma once

#include "names/host_names.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// Above ordinary windows, out of the task bar, layered, and never activated: not by a click,
// and not when the window in front goes away.
inline constexpr DWORD kIndicatorExStyle =
    WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;

// Timer 1 re-evaluates the indicator every 150 ms; start-up sets it once the window exists.
inline constexpr UINT_PTR kPlacementTimerId = 1;
inline constexpr UINT kPlacementTimerMs = 150;

// Sets the placement timer; start-up calls it once the window exists. WM_DESTROY kills it.
void startPlacementTimer(HWND window);

// Registers the class with overlayWindowProc and the four-way move cursor; false on failure.
bool registerIndicatorClass(HINSTANCE instance);

// Creates the hidden indicator window with `state` attached, its size and font made for `dpi`;
// null on failure, with the font released. The pill region, layering and capture exclusion are
// best effort, as the system allows.
HWND createIndicatorWindow(HINSTANCE instance, OverlayState& state, UINT dpi);

LRESULT CALLBACK overlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The indicator's teardown, at the end of the channel or of the message loop: it hides as
// WM_HOST_CLOSED says, and the window is destroyed; its WM_DESTROY then stops the timer,
// releases the font and ends the message loop. The one way the window is destroyed: a
// WM_DESTROY that comes any other way was sent or posted by another program, and changes
// nothing.
void destroyIndicatorWindow(OverlayState& state);
