// The screen a browser window is on, as the indicator's rules take it: the part of the
// window the user sees on that screen, the screen's work area and its DPI. Windows' answer is
// overlay/screens.h's.
#pragma once

#include "platform/win32.h"

struct BrowserScreen {
  // The window's visible frame (without the invisible resize borders Windows counts in its
  // rectangle) within the work area; the work area itself when the two do not meet.
  RECT frame;
  // The work area of the window's monitor: the screen less the task bar and docked bars.
  RECT work;
  // That monitor's effective DPI. It counts even where the browser's own window is not per-monitor
  // aware, since the indicator is drawn on the monitor, not in the window.
  UINT dpi;
};
