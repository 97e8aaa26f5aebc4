// The indicator's placement on Windows: an event decided (overlay/rules/decision.h) with the
// facts Windows gives, as the decision asks for them, and the decision's command carried out on
// the indicator window.
#pragma once

#include "overlay/rules/decision.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// Decides `event` and carries out its command; true when the indicator is shown afterwards. It
// ends every WM_HOST_STATE (overlay/message_handlers.h), and with no event it is the placement
// tick, on every WM_TIMER of the placement timer: the binding rules applied, then the indicator
// shown, kept on top or hidden. The desktop's events, a drop and the screens changing come
// here too.
bool updatePlacement(OverlayState& state,
                     const IndicatorEvent& event = IndicatorEvent{IndicatorEventKind::Tick});

// WM_EXITSIZEMOVE: the drop, where the drag left the indicator. Over the bound browser window in
// front it is kept inside that window, at the size for its monitor; the position is remembered in
// the state and in the registry.
void followDrop(OverlayState& state);
