// A plain top-level window filled with one solid colour, driven line by line from standard
// input. Built twice: as chrome.exe it plays the browser window (its image name is what makes
// the host count it as one), and under another name it plays any other program.
//
//   chrome.exe LEFT TOP RIGHT BOTTOM [RRGGBB]     window rectangle in screen pixels
//
// Commands, one a line:  front | move LEFT TOP RIGHT BOTTOM | minimise | rect | close
//                        open KIND LEFT TOP RIGHT BOTTOM | close HWND
// Every command, and the start itself, is answered by one JSON line on standard output, so a
// test can wait for each step. "close" destroys the window the way a program closes one; the
// end of standard input ends the program at once, and the window goes with it.
//
// "open" adds one more window of the program, shaped as the browser's own: KIND is "popup" (a
// popup the main window owns that takes the front when it opens, as an extension's popup or a
// permission bubble does), "quiet-popup" (an owned popup shown without activation, as a menu
// is), "window" (a second unowned window that comes to the front, as detached developer tools
// do) or "topmost" (the same, always on top, as picture-in-picture is). It answers with the new
// window's handle, which "close HWND" takes to destroy that window again.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "json_line.h"
#include "platform/unique_handle.h"
#include "tool_window.h"
#include "window_front.h"

#ifndef TOOL_WINDOW_TITLE
#error "TOOL_WINDOW_TITLE names the window"
#endif
#ifndef TOOL_WINDOW_COLOUR
#error "TOOL_WINDOW_COLOUR is the default fill as 0xRRGGBB"
#endif

namespace {

constexpr wchar_t kClassName[] = L"NOVRA.Test.PlainWindow";
// The windows "open" adds: their end is not the program's.
constexpr wchar_t kExtraClassName[] = L"NOVRA.Test.ExtraWindow";
constexpr COLORREF kExtraColour = RGB(0xF5, 0xF5, 0xDC);
// Sent by the command thread to the window's thread: lParam points to a Command.
constexpr UINT kCommandMessage = WM_APP + 40;
// Posted by the command thread at the end of its input: the program ends with its window.
constexpr UINT kQuitMessage = WM_APP + 41;

struct Command {
  std::string line;
  JsonLine answer;
};

bool parseRect(std::istream& in, RECT& rect) {
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
  if (!(in >> left >> top >> right >> bottom) || right <= left || bottom <= top) return false;
  rect = RECT{left, top, right, bottom};
  return true;
}

RECT windowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// The windows "open" made that still exist.
std::set<HWND> extraWindows;

struct WindowKind {
  const char* name;
  bool owned;
  DWORD exStyle;
  bool takesFront;
};
constexpr WindowKind kWindowKinds[] = {
    {"popup", true, 0, true},
    {"quiet-popup", true, WS_EX_NOACTIVATE, false},
    {"window", false, 0, true},
    {"topmost", false, WS_EX_TOPMOST, true},
};

void openWindow(HWND main, std::istream& in, JsonLine& answer) {
  std::string kindName;
  in >> kindName;
  const WindowKind* kind = nullptr;
  for (const WindowKind& each : kWindowKinds) {
    if (kindName == each.name) kind = &each;
  }
  RECT rect{};
  if (kind == nullptr || !parseRect(in, rect)) {
    answer.field("ok", false)
        .field("error", "usage: open popup|quiet-popup|window|topmost LEFT TOP RIGHT BOTTOM");
    return;
  }
  const HWND window =
      CreateWindowExW(kind->exStyle, kExtraClassName, L"Browser popup", WS_POPUP, rect.left,
                      rect.top, rect.right - rect.left, rect.bottom - rect.top,
                      kind->owned ? main : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    answer.field("ok", false).field("error", "the window could not be created");
    return;
  }
  extraWindows.insert(window);
  bool inFront = false;
  if (kind->takesFront) {
    ShowWindow(window, SW_SHOW);
    inFront = bringToFront(window);
  } else {
    ShowWindow(window, SW_SHOWNA);
    pumpFor(30);
  }
  answer.field("ok", !kind->takesFront || inFront)
      .field("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(window)))
      .field("rect", windowRect(window))
      .field("foreground", GetForegroundWindow() == window);
}

void closeWindow(HWND main, std::istream& in, JsonLine& answer) {
  long long handle = 0;
  if (!(in >> handle)) {
    answer.field("ok", DestroyWindow(main) != FALSE);
    return;
  }
  const HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
  // Only a window this program opened, and only while it exists: the handle is the caller's.
  if (extraWindows.erase(window) == 0 || !IsWindow(window)) {
    answer.field("ok", false).field("error", "no such window of this program");
    return;
  }
  const bool destroyed = DestroyWindow(window) != FALSE;
  pumpFor(30);
  answer.field("ok", destroyed).field("foreground", GetForegroundWindow() == main);
}

void runCommand(HWND window, Command& command) {
  std::istringstream in(command.line);
  std::string verb;
  in >> verb;
  JsonLine& answer = command.answer;
  answer.field("command", verb);
  if (verb == "front") {
    const bool inFront = bringToFront(window);
    answer.field("ok", inFront).field("foreground", inFront);
  } else if (verb == "move") {
    RECT rect{};
    if (!parseRect(in, rect)) {
      answer.field("ok", false).field("error", "usage: move LEFT TOP RIGHT BOTTOM");
      return;
    }
    const bool moved = SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left,
                                    rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
    pumpFor(30);
    answer.field("ok", moved).field("rect", windowRect(window));
  } else if (verb == "minimise") {
    // As the user does with the window's minimise button; "front" restores it.
    ShowWindow(window, SW_MINIMIZE);
    pumpFor(30);
    const bool iconic = IsIconic(window) != FALSE;
    answer.field("ok", iconic)
        .field("iconic", iconic)
        .field("foreground", GetForegroundWindow() == window);
  } else if (verb == "rect") {
    answer.field("ok", true)
        .field("rect", windowRect(window))
        .field("foreground", GetForegroundWindow() == window);
  } else if (verb == "open") {
    openWindow(window, in, answer);
  } else if (verb == "close") {
    closeWindow(window, in, answer);
  } else {
    answer.field("ok", false).field("error", "unknown command");
  }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kCommandMessage:
      runCommand(window, *reinterpret_cast<Command*>(lParam));
      return 0;
    case WM_DESTROY:
    case kQuitMessage:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Reads commands until "close" or the end of input; the window's thread carries each out.
// At the end of input the window is left to the end of the process: under Wine without a
// window manager, hiding a window that has been active waits two seconds for the manager, and
// the process's end takes the window down without that wait.
void commandLoop(HWND window) {
  std::string line;
  bool closed = false;
  while (!closed && nextCommandLine(line)) {
    Command command{line, {}};
    SendMessageW(window, kCommandMessage, 0, reinterpret_cast<LPARAM>(&command));
    command.answer.print();
    closed = !IsWindow(window);
  }
  if (!closed) PostMessageW(window, kQuitMessage, 0, 0);
}

COLORREF parseColour(const char* text, unsigned long fallback) {
  unsigned long rgb = fallback;
  if (text != nullptr) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 16);
    if (end != text && *end == '\0' && parsed <= 0xFFFFFFul) rgb = parsed;
  }
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  // As the browser does: its windows are placed and read in the screen's own pixels at every
  // scale. Where the system scales the screen for programs that do not say so (Wine 10 at 144
  // DPI), an undeclared program's windows would be drawn and read 1.5 times larger. Wine 8
  // refuses the call, its processes being per-monitor aware already.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  RECT rect{};
  std::istringstream args;
  if (argc >= 5) args.str(std::string(argv[1]) + ' ' + argv[2] + ' ' + argv[3] + ' ' + argv[4]);
  if (argc < 5 || argc > 6 || !parseRect(args, rect)) {
    std::fprintf(stderr, "usage: %s LEFT TOP RIGHT BOTTOM [RRGGBB]\n", argv[0]);
    return 2;
  }
  const COLORREF colour = parseColour(argc == 6 ? argv[5] : nullptr, TOOL_WINDOW_COLOUR);

  // The brushes are deleted when the program ends, after its windows.
  const GdiObject<HBRUSH> fill(CreateSolidBrush(colour));
  const GdiObject<HBRUSH> extraFill(CreateSolidBrush(kExtraColour));
  const WNDCLASSEXW windowClass = filledClass(kClassName, windowProc, fill.get());
  const WNDCLASSEXW extraClass = filledClass(kExtraClassName, DefWindowProcW, extraFill.get());
  if (RegisterClassExW(&windowClass) == 0 || RegisterClassExW(&extraClass) == 0) return 1;

  const HWND window = createPopup(kClassName, TOOL_WINDOW_TITLE, rect);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  const bool inFront = bringToFront(window);

  JsonLine()
      .field("event", "ready")
      .field("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(window)))
      .field("pid", static_cast<long long>(GetCurrentProcessId()))
      .field("rect", windowRect(window))
      .field("foreground", inFront)
      .print();

  runBesideCommands(commandLoop, window);
  return 0;
}
