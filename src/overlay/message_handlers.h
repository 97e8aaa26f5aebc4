// What the indicator window does with the reader thread's three private messages.
#pragma once

#include "decode/state_message.h"
#include "overlay/overlay_state.h"
#include "platform/win32.h"

// WM_HOST_STATE: applies a decoded message; 1 when the indicator is shown afterwards.
LRESULT onHostState(OverlayState& state, const StateMessage& message);
// WM_HOST_INVALID: a frame that did not decode hides the indicator; always 0.
LRESULT onHostInvalid(OverlayState& state);
// WM_HOST_CLOSED: the channel has ended; clears the flags and hides the indicator. The window
// is destroyed by its own code, which calls this (closeIndicatorWindow).
void onHostClosed(OverlayState& state);
