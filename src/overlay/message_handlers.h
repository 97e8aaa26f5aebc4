// What the indicator window does with the reader thread's state message.
#pragma once

#include "decode/state_message.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// WM_HOST_STATE: applies a decoded message and ends in updatePlacement; 1 when the indicator is
// shown afterwards. It holds the desktop's events as the decision says they are needed
// (desktopEventsNeed, overlay/rules/decision.h).
LRESULT onHostState(OverlayState& state, const StateMessage& message);
