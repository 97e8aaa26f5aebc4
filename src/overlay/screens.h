// What Windows reports of the screens: the one a browser window is on, the primary one, and
// whether a rectangle lies where the user can see it.
#pragma once

#include "overlay/rules/browser_screen.h"
#include "platform/win32.h"

// What Windows reports for the monitor `browser` is on (the one with the largest share of it),
// or the primary monitor's work area and DPI when the window's rectangle cannot be read.
BrowserScreen browserScreen(HWND browser);

// The primary monitor's work area, as both the frame and the work area, and its DPI.
BrowserScreen primaryScreen();

// Whether every corner of `rect` lies in the work area of some monitor: the user can see all
// of it.
bool withinWorkAreas(const RECT& rect);
