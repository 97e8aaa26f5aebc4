// Bringing a test program's window to the front and letting its messages run: what every
// window program that plays a browser does on command.
#pragma once

#include <windows.h>

// Runs the window's own messages for a while, so that activation changes that the display
// server carries out later are seen before the program answers.
inline void pumpFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

// Under Wine the foreground change is carried out with the X server and can be undone by a
// focus event that arrives a moment later, so the request is repeated until the window has
// stayed in front across two looks. A minimised window is restored first.
inline bool bringToFront(HWND window) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetFocus(window);
    pumpFor(30);
    if (GetForegroundWindow() != window) continue;
    pumpFor(30);
    if (GetForegroundWindow() == window) return true;
  }
  return false;
}
