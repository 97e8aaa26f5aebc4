// Whether the indicator is shown, and where: the decision (overlay/decision.h) run on the desktop
// as Windows reports it, and its command carried out on the indicator window.
#pragma once

#include "overlay/rules/decision.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// Decides `event` with the facts Windows gives, as the decision asks for them, and carries out
// its command; true when the indicator is shown afterwards.
bool handleIndicatorEvent(OverlayState& state, const IndicatorEvent& event);

// The placement that follows every state message and runs on every timer tick: the binding
// rules applied, then the indicator shown, kept on top or hidden; true when it is shown.
bool updatePlacement(OverlayState& state);

// WM_DISPLAYCHANGE, and WM_SETTINGCHANGE for the work area: a shown indicator that is no longer
// wholly within the work areas moves back into the work area of the bound window's monitor.
void keepIndicatorOnScreen(OverlayState& state);

// WM_EXITSIZEMOVE: a drop over the bound browser window in front is kept inside it, at the size
// for its monitor; the position is remembered in the state and in the registry.
void rememberDraggedPosition(OverlayState& state);
