// Which window counts as the browser in front: the root owner of the foreground window (the
// frame, when a popup of the browser is in front), when it is visible, not minimised, and the
// browser's. When start-up learnt which process started the host, a window is the browser's
// exactly when that process owns it, whatever its image name; otherwise when its process's
// executable has one of the Chromium browsers' image names, case ignored.
#pragma once

#include <string_view>

#include "platform/win32.h"

// The part of an image path after its last backslash or forward slash; the whole path when
// it has neither; empty when it ends in one.
std::wstring_view imageFileName(std::wstring_view path);

// True when the path's file name is chrome.exe, msedge.exe, brave.exe, vivaldi.exe or
// opera.exe, compared ordinally with case ignored.
bool isBrowserImagePath(std::wstring_view path);

// Writes the browser frame in front into `found` and returns true, or returns false and leaves
// `found` untouched. `browserProcessId` is the process that started the host, 0 when not known.
bool findForegroundBrowserWindow(HWND& found, DWORD browserProcessId);
