// What the test programs driven line by line from standard input share: the next command line,
// and, for those with a window of their own, a window class filled with one brush, a popup of
// it, and the window's message loop run while another thread reads the commands.
#pragma once

#include <windows.h>

#include <iostream>
#include <string>
#include <thread>

// A class named `name` for `proc` whose background is `fill`: the default erase paints the whole
// window with it. The brush must outlive the class's windows.
inline WNDCLASSEXW filledClass(const wchar_t* name, WNDPROC proc, HBRUSH fill) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = fill;
  windowClass.lpszClassName = name;
  return windowClass;
}

// A popup of `className` over `rect`, not yet shown. A popup has no frame or caption, so its
// whole window rectangle shows the fill. nullptr when it cannot be made.
inline HWND createPopup(const wchar_t* className, const wchar_t* title, const RECT& rect) {
  return CreateWindowExW(0, className, title, WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// The next line of standard input that is not blank, without a trailing CR; false at the end.
inline bool nextCommandLine(std::string& line) {
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") != std::string::npos) return true;
  }
  return false;
}

// Runs `readCommands(window)` on a thread of its own and this thread's messages until the
// window's thread quits, then waits for the commands to end. The reading thread ends the loop,
// by posting a quit message to the window, once its input has ended.
inline void runBesideCommands(void (*readCommands)(HWND), HWND window) {
  std::thread commands(readCommands, window);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  commands.join();
}
