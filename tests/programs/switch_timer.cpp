// Another program that takes the front from the browser and times how long the indicator takes
// to follow, for the benchmarks. Its window is a plain one, like other-window.exe's; the clock
// starts when its SetForegroundWindow returns, and the indicator's visibility is looked at at
// least every half millisecond from then on.
//
//   switch-timer.exe LEFT TOP RIGHT BOTTOM
//
// Commands, one a line, each answered by one JSON line:
//   away          takes the front; answers how long until the indicator was hidden
//   back HWND     gives the front to HWND (the browser); answers how long until it was shown
//   churn MS      for MS milliseconds makes and destroys a window every 10 ms, none activated
// Times are in microseconds ("lag_us"), with the longest gap between two looks ("gap_us"), the
// looks made and those more than a millisecond after the one before; a wait gives up after 2 s
// and says so ("reached" false).

#include <windows.h>

#include <iostream>
#include <sstream>
#include <string>

#include "indicator_watch.h"
#include "json_line.h"
#include "platform/unique_handle.h"
#include "tool_window.h"

namespace {

constexpr wchar_t kClassName[] = L"NOVRA.Test.SwitchTimer";
constexpr wchar_t kChurnClassName[] = L"NOVRA.Test.ChurnWindow";
constexpr UINT kCommandMessage = WM_APP + 40;
constexpr UINT kQuitMessage = WM_APP + 41;

struct Command {
  std::string line;
  JsonLine answer;
};

void pumpOwnMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void churn(HINSTANCE instance, DWORD milliseconds, JsonLine& answer) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  long long made = 0;
  while (GetTickCount64() < end) {
    const HWND window = CreateWindowExW(WS_EX_NOACTIVATE, kChurnClassName, L"Churn", WS_POPUP, 20,
                                        20, 60, 40, nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
      ShowWindow(window, SW_SHOWNOACTIVATE);
      DestroyWindow(window);
      ++made;
    }
    pumpOwnMessages();
    Sleep(10);
  }
  answer.field("ok", true).field("windows", made);
}

void runCommand(HWND window, Command& command) {
  std::istringstream in(command.line);
  std::string verb;
  in >> verb;
  JsonLine& answer = command.answer;
  answer.field("command", verb);
  if (verb == "away") {
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    const long long start = nowUs();
    // This program's own messages keep moving: the activation the system finishes later
    // lands here.
    watchIndicator(false, start, answer, pumpOwnMessages);
    answer.field("foreground", GetForegroundWindow() == window);
  } else if (verb == "back") {
    long long handle = 0;
    if (!(in >> handle)) {
      answer.field("ok", false).field("error", "usage: back HWND");
      return;
    }
    const HWND browser = reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
    SetForegroundWindow(browser);
    const long long start = nowUs();
    watchIndicator(true, start, answer, pumpOwnMessages);
    answer.field("foreground", GetForegroundWindow() == browser);
  } else if (verb == "churn") {
    long long milliseconds = 0;
    if (!(in >> milliseconds) || milliseconds <= 0) {
      answer.field("ok", false).field("error", "usage: churn MS");
      return;
    }
    churn(GetModuleHandleW(nullptr), static_cast<DWORD>(milliseconds), answer);
  } else {
    answer.field("ok", false).field("error", "unknown command");
  }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kCommandMessage:
      runCommand(window, *reinterpret_cast<Command*>(lParam));
      return 0;
    case kQuitMessage:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void commandLoop(HWND window) {
  std::string line;
  while (nextCommandLine(line)) {
    Command command{line, {}};
    SendMessageW(window, kCommandMessage, 0, reinterpret_cast<LPARAM>(&command));
    command.answer.print();
  }
  PostMessageW(window, kQuitMessage, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Placed in the screen's own pixels at every scale, as the other test programs are.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  RECT rect{};
  std::istringstream args;
  if (argc == 5) args.str(std::string(argv[1]) + ' ' + argv[2] + ' ' + argv[3] + ' ' + argv[4]);
  if (argc != 5 || !(args >> rect.left >> rect.top >> rect.right >> rect.bottom)) {
    std::cerr << "usage: switch-timer.exe LEFT TOP RIGHT BOTTOM\n";
    return 2;
  }
  // Deleted when the program ends, after its windows.
  const GdiObject<HBRUSH> fill(CreateSolidBrush(RGB(0x41, 0x69, 0xE1)));
  const WNDCLASSEXW windowClass = filledClass(kClassName, windowProc, fill.get());
  const WNDCLASSEXW churnClass = filledClass(kChurnClassName, DefWindowProcW, fill.get());
  if (RegisterClassExW(&windowClass) == 0 || RegisterClassExW(&churnClass) == 0) return 1;

  // Shown without taking the front: "away" takes it, and its time is what is measured.
  const HWND window = createPopup(kClassName, L"Switch timer", rect);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  JsonLine()
      .field("event", "ready")
      .field("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(window)))
      .print();

  runBesideCommands(commandLoop, window);
  return 0;
}
