// Which window counts as the browser in front: the root owner of the foreground window (the
// frame, when a popup of the browser is in front), when it is visible, not minimised, and its
// process's executable is named chrome.exe, case ignored.
#pragma once

#include <string_view>

#include "platform/win32.h"

// The part of an image path after its last backslash or forward slash; the whole path when
// it has neither; empty when it ends in one.
std::wstring_view imageFileName(std::wstring_view path);

// True when the path's file name is chrome.exe, compared ordinally with case ignored.
bool isBrowserImagePath(std::wstring_view path);

// Writes the browser frame in front into `found` and returns true, or returns false and leaves
// `found` untouched.
bool findForegroundBrowserWindow(HWND& found);

// The same as the binding rules take it: the browser frame in front, or null.
HWND browserWindowInFront();
