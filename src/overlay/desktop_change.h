// What a change on the desktop, as a WinEvent reports it, is for the indicator: the decision's
// event (overlay/decision.h), which says what it means. Nothing here asks the system: the event
// names a window by its handle alone, which may be gone already.
#pragma once

#include "overlay/rules/decision.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

// A new foreground window, a window starting to minimise, a window destroyed: true with the
// event written into `out`. Any other event, and any about a part of a window (a caret, a
// scroll bar, a child object), is none of the indicator's.
bool indicatorEventFor(DWORD event, HWND window, LONG objectId, LONG childId, IndicatorEvent& out);

// Where the indicator's WinEvents go (overlay/desktop_events.h): each of the indicator's is
// decided at once, as a placement tick is.
void followDesktopChange(OverlayState& state, DWORD event, HWND window, LONG objectId,
                         LONG childId);
