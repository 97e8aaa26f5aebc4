// The screen a browser window is on, as the indicator's placement takes it: the part of the
// window the user sees on that screen, the screen's work area and its DPI.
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

// What Windows reports for the monitor `browser` is on (the one with the largest share of it),
// or the primary monitor's work area and DPI when the window's rectangle cannot be read.
BrowserScreen browserScreen(HWND browser);

// The primary monitor's work area, as both the frame and the work area, and its DPI.
BrowserScreen primaryScreen();

// Whether every corner of `rect` lies in the work area of some monitor: the user can see all
// of it.
bool withinWorkAreas(const RECT& rect);
