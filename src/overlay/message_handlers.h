// What the indicator window does with the reader thread's three private messages.
#pragma once

#include "decode/state_message.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// WM_HOST_STATE: applies a decoded message; 1 when the indicator is shown afterwards.
LRESULT onHostState(OverlayState& state, const StateMessage& message);

// WM_HOST_INVALID, and WM_HOST_CLOSED before the window goes (destroyIndicatorWindow): nothing
// the extension reported holds any more, so the flags are cleared and the indicator hides; the
// binding stays. Always 0.
LRESULT onHostInvalidOrClosed(OverlayState& state);
