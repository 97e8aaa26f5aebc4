// What a change on the desktop, as a WinEvent reports it, means for the indicator. Nothing here
// asks the system: the event names a window by its handle alone, which may be gone already.
#pragma once

#include <cstdint>

#include "overlay/overlay_state.h"
#include "platform/win32.h"

enum class DesktopChange : std::uint8_t {
  None,             // nothing of the indicator's: the event costs these comparisons only
  Place,            // run the placement now, as a tick would
  WindowTestFails,  // the bound window is going out of sight: as a failed window test, now
};

// A new foreground window runs the placement. The bound window's minimise start fails the
// window test at once, while the show condition holds: the window may not report IsIconic yet.
// The bound or the armed candidate window destroyed runs the placement, which finds it gone.
DesktopChange classifyDesktopEvent(const OverlayState& state, DWORD event, HWND window,
                                   LONG objectId, LONG childId);

// Where the indicator's WinEvents go (overlay/desktop_events.h): a change runs the same code as
// a placement tick, at once; every other event costs the comparisons above.
void followDesktopChange(OverlayState& state, DWORD event, HWND window, LONG objectId,
                         LONG childId);
