// Reads the indicator back from outside the host, the way a test sees it: finds it by its
// window class and reports what the desktop knows of it, asks it the questions the system asks
// when the mouse touches it, ends a drag the way the system's move loop ends one, and reads or
// clears the position the host remembers in the registry.
//
//   overlay-probe.exe COMMAND [ARGS]      one command, one JSON line
//   overlay-probe.exe serve               commands from standard input, one a line
//
// Commands:
//   state                  the indicator (visibility, rectangle, styles) and the foreground window
//   hittest X Y            what the indicator answers WM_NCHITTEST at screen point (X, Y)
//   mouseactivate          what it answers WM_MOUSEACTIVATE for a left press on its caption
//   drop X Y               a drag ending with the indicator's top-left corner at (X, Y)
//   reg-get | reg-set X [Y] | reg-delete    the remembered position
//   watch-foreground MS    every change of the foreground window during MS milliseconds
//   foreground             the foreground window alone
//   dpi                    the scale as programs see it: the system DPI, this program's DPI
//                          awareness, and every monitor's rectangle, work area and DPI
//   unplug N               display N (\\.\DISPLAYN) taken off the desktop through the display
//                          settings, as Windows does when its monitor is unplugged
//   plug N X Y WIDTH HEIGHT   display N put back at (X, Y) with that mode
//   send MSG WPARAM LPARAM            MSG sent to the indicator, as any other program may
//   post MSG WPARAM LPARAM            MSG posted to it
//   broadcast-send MSG WPARAM LPARAM  MSG sent to every top-level window
//   broadcast-post MSG WPARAM LPARAM  MSG posted to every top-level window
//   post-quit              WM_QUIT posted to the indicator
// Numbers are decimal or 0x hexadecimal; a send that is not answered in time is reported, not
// waited for.

#include <windows.h>
#include <shellscalingapi.h>

#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "json_line.h"
#include "names/host_names.h"
#include "platform/unique_handle.h"
#include "tool_window.h"

namespace {

// A message to another process's window fails rather than hangs when that window is stuck.
constexpr UINT kSendTimeoutMs = 2000;

JsonLine failure(JsonLine answer, const char* error) {
  answer.field("ok", false).field("error", error);
  return answer;
}

std::wstring windowText(HWND window, bool className) {
  std::vector<wchar_t> buffer(512, L'\0');
  const int length = className ? GetClassNameW(window, buffer.data(), 512)
                               : GetWindowTextW(window, buffer.data(), 512);
  return std::wstring(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The file name of the program that owns the window, as the host would see it.
std::wstring imageName(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return {};
  std::vector<wchar_t> path(32768, L'\0');
  DWORD count = 32768;
  const BOOL queried = QueryFullProcessImageNameW(process.get(), 0, path.data(), &count);
  if (!queried) return {};
  const std::wstring full(path.data(), count);
  const std::size_t separator = full.find_last_of(L"\\/");
  return separator == std::wstring::npos ? full : full.substr(separator + 1);
}

long long handleValue(HWND window) {
  return static_cast<long long>(reinterpret_cast<INT_PTR>(window));
}

JsonLine describeForeground() {
  const HWND foreground = GetForegroundWindow();
  JsonLine info;
  info.field("hwnd", handleValue(foreground));
  if (foreground == nullptr) return info;
  info.field("class", windowText(foreground, true))
      .field("title", windowText(foreground, false))
      .field("image", imageName(foreground));
  return info;
}

HWND findIndicator() { return FindWindowW(kWindowClassName, nullptr); }

JsonLine stateCommand(JsonLine answer) {
  answer.object("foreground", describeForeground());
  const HWND indicator = findIndicator();
  answer.field("found", indicator != nullptr);
  if (indicator == nullptr) return answer.field("ok", true);
  RECT rect{};
  GetWindowRect(indicator, &rect);
  const auto exStyle = static_cast<unsigned long long>(GetWindowLongPtrW(indicator, GWL_EXSTYLE));
  const auto style = static_cast<unsigned long long>(GetWindowLongPtrW(indicator, GWL_STYLE));
  return answer.field("ok", true)
      .field("hwnd", handleValue(indicator))
      .field("title", windowText(indicator, false))
      .field("visible", IsWindowVisible(indicator) != FALSE)
      .field("rect", rect)
      .field("style", static_cast<long long>(style))
      .field("exstyle", static_cast<long long>(exStyle))
      .field("topmost", (exStyle & WS_EX_TOPMOST) != 0)
      .field("noactivate", (exStyle & WS_EX_NOACTIVATE) != 0)
      .field("toolwindow", (exStyle & WS_EX_TOOLWINDOW) != 0)
      .field("layered", (exStyle & WS_EX_LAYERED) != 0)
      .field("is_foreground", GetForegroundWindow() == indicator);
}

// Sends a message and reports what the window procedure answered.
JsonLine askIndicator(JsonLine answer, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND indicator = findIndicator();
  if (indicator == nullptr) return failure(answer, "no indicator window");
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(indicator, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &result) == 0) {
    return failure(answer, "the indicator did not answer");
  }
  return answer.field("ok", true).field("result", static_cast<long long>(result));
}

// The system's move loop ends a drag by placing the window at the drop point and then telling
// it the loop is over; the window sees the same two steps here, bracketed as the loop does.
JsonLine dropCommand(JsonLine answer, int x, int y) {
  const HWND indicator = findIndicator();
  if (indicator == nullptr) return failure(answer, "no indicator window");
  DWORD_PTR ignored = 0;
  if (SendMessageTimeoutW(indicator, WM_ENTERSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &ignored) == 0) {
    return failure(answer, "the indicator did not answer");
  }
  SetWindowPos(indicator, nullptr, x, y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  RECT dropped{};
  GetWindowRect(indicator, &dropped);
  if (SendMessageTimeoutW(indicator, WM_EXITSIZEMOVE, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                          &ignored) == 0) {
    return failure(answer, "the indicator did not answer");
  }
  RECT settled{};
  GetWindowRect(indicator, &settled);
  return answer.field("ok", true).field("dropped", dropped).field("rect", settled);
}

// A message from outside the host, as any program on the desktop can deliver one: to the
// indicator or to every top-level window, sent (waiting at most kSendTimeoutMs for the answer)
// or posted. Whether a send was answered is an observation, so it is reported, not a failure.
JsonLine deliverCommand(JsonLine answer, const std::string& how, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  const bool broadcast = how.rfind("broadcast-", 0) == 0;
  const HWND target = broadcast ? HWND_BROADCAST : findIndicator();
  if (target == nullptr) return failure(answer, "no indicator window");
  answer.field("message", static_cast<long long>(message))
      .field("wparam", static_cast<long long>(wParam))
      .field("lparam", static_cast<long long>(lParam));
  if (how == "post" || how == "broadcast-post") {
    if (PostMessageW(target, message, wParam, lParam) == 0) return failure(answer, "not posted");
    return answer.field("ok", true);
  }
  DWORD_PTR result = 0;
  const ULONGLONG start = GetTickCount64();
  const bool answered = SendMessageTimeoutW(target, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                            kSendTimeoutMs, &result) != 0;
  return answer.field("ok", true)
      .field("answered", answered)
      .field("result", static_cast<long long>(result))
      .field("ms", static_cast<long long>(GetTickCount64() - start));
}

// One monitor as EnumDisplayMonitors hands it over: its rectangle and work area, and the DPI
// Windows gives a per-monitor-aware program for it (shcore's GetDpiForMonitor).
BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  auto& monitors = *reinterpret_cast<std::string*>(list);
  JsonLine entry;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info) != FALSE) {
    entry.field("rect", info.rcMonitor)
        .field("work", info.rcWork)
        .field("primary", (info.dwFlags & MONITORINFOF_PRIMARY) != 0);
  } else {
    entry.field("error", "GetMonitorInfoW failed");
  }
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
    entry.field("dpi", static_cast<long long>(dpiX)).field("dpi_y", static_cast<long long>(dpiY));
  } else {
    entry.null("dpi");
  }
  if (monitors.size() > 1) monitors += ',';
  monitors += entry.text();
  return TRUE;
}

JsonLine dpiCommand(JsonLine answer) {
  const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
  std::string monitors = "[";
  const bool listed = EnumDisplayMonitors(nullptr, nullptr, addMonitor,
                                          reinterpret_cast<LPARAM>(&monitors)) != FALSE;
  monitors += ']';
  answer.field("ok", listed)
      .field("system", static_cast<long long>(GetDpiForSystem()))
      .field("awareness", static_cast<long long>(GetAwarenessFromDpiAwarenessContext(context)))
      .field("per_monitor_v2", AreDpiAwarenessContextsEqual(
                                   context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE);
  if (!listed) answer.field("error", "EnumDisplayMonitors failed");
  return answer.raw("monitors", monitors);
}

// A change of the display settings as Windows makes one when a monitor comes or goes: the
// display's new place written to the registry first (a 0 x 0 size takes it off the desktop),
// then every written change applied at once, which tells every top-level window with
// WM_DISPLAYCHANGE. Without CDS_UPDATEREGISTRY, Wine changes nothing.
JsonLine displayCommand(JsonLine answer, int display, POINT place, SIZE size) {
  const std::wstring name = L"\\\\.\\DISPLAY" + std::to_wstring(display);
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  mode.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPosition = POINTL{place.x, place.y};
  mode.dmPelsWidth = static_cast<DWORD>(size.cx);
  mode.dmPelsHeight = static_cast<DWORD>(size.cy);
  const LONG written = ChangeDisplaySettingsExW(name.c_str(), &mode, nullptr,
                                                CDS_UPDATEREGISTRY | CDS_NORESET, nullptr);
  const LONG applied = written == DISP_CHANGE_SUCCESSFUL
                           ? ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr)
                           : written;
  answer.field("written", static_cast<long long>(written))
      .field("applied", static_cast<long long>(applied));
  if (applied != DISP_CHANGE_SUCCESSFUL) return failure(answer, "the display settings refused");
  return answer.field("ok", true);
}

// Reads a number in decimal or, with 0x in front, in hexadecimal; the whole word must be one.
bool parseNumber(std::istream& in, unsigned long long& value) {
  std::string word;
  if (!(in >> word)) return false;
  try {
    std::size_t used = 0;
    value = std::stoull(word, &used, 0);
    return used == word.size();
  } catch (const std::exception&) {
    return false;
  }
}

JsonLine regGetCommand(JsonLine answer) {
  answer.field("ok", true);
  for (const wchar_t* name : {kPositionXValue, kPositionYValue}) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const std::string key = toUtf8(name);
    if (RegGetValueW(HKEY_CURRENT_USER, kPositionKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) == ERROR_SUCCESS) {
      // The values hold signed coordinates as their 32-bit patterns.
      answer.field(key, static_cast<long long>(static_cast<LONG>(value)));
    } else {
      answer.null(key);
    }
  }
  return answer;
}

// Writes X, and Y when one is given: a lone X is how a half-written position looks.
JsonLine regSetCommand(JsonLine answer, int x, const int* y) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kPositionKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
    return failure(answer, "cannot create the key");
  }
  const RegistryKey key(opened);
  const auto write = [&key](const wchar_t* name, int value) {
    const auto pattern = static_cast<DWORD>(value);
    return RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pattern),
                          sizeof(pattern)) == ERROR_SUCCESS;
  };
  bool written = write(kPositionXValue, x);
  if (y != nullptr) written = write(kPositionYValue, *y) && written;
  return answer.field("ok", written);
}

JsonLine regDeleteCommand(JsonLine answer) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, kPositionKey);
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
    // The tree's own key goes too, so the next start finds no key at all.
    RegDeleteKeyW(HKEY_CURRENT_USER, kPositionKey);
    return answer.field("ok", true);
  }
  return failure(answer, "cannot delete the key");
}

// Samples the foreground window every millisecond and lists each change, to see a change that
// lasts too briefly for a single look.
JsonLine watchCommand(JsonLine answer, int milliseconds) {
  const ULONGLONG start = GetTickCount64();
  HWND last = GetForegroundWindow();
  std::string changes = "[";
  for (;;) {
    const ULONGLONG elapsed = GetTickCount64() - start;
    const HWND now = GetForegroundWindow();
    if (now != last) {
      JsonLine change;
      change.field("ms", static_cast<long long>(elapsed)).field("hwnd", handleValue(now));
      if (now != nullptr) change.field("class", windowText(now, true));
      if (changes.size() > 1) changes += ',';
      changes += change.text();
      last = now;
    }
    if (elapsed >= static_cast<ULONGLONG>(milliseconds)) break;
    Sleep(1);
  }
  answer.field("ok", true);
  changes += ']';
  return answer.raw("changes", changes);
}

JsonLine runCommand(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  JsonLine answer;
  answer.field("command", verb);
  int x = 0;
  int y = 0;
  if (verb == "state") return stateCommand(answer);
  if (verb == "foreground")
    return answer.field("ok", true).object("foreground", describeForeground());
  if (verb == "dpi") return dpiCommand(answer);
  if (verb == "unplug") {
    if (!(in >> x) || x < 1) return failure(answer, "usage: unplug DISPLAY");
    return displayCommand(answer, x, POINT{0, 0}, SIZE{0, 0});
  }
  if (verb == "plug") {
    int display = 0;
    int width = 0;
    int height = 0;
    if (!(in >> display >> x >> y >> width >> height) || display < 1 || width <= 0 || height <= 0) {
      return failure(answer, "usage: plug DISPLAY X Y WIDTH HEIGHT");
    }
    return displayCommand(answer, display, POINT{x, y}, SIZE{width, height});
  }
  if (verb == "hittest") {
    if (!(in >> x >> y)) return failure(answer, "usage: hittest X Y");
    return askIndicator(answer, WM_NCHITTEST, 0,
                        MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  }
  if (verb == "mouseactivate") {
    // What the system sends before a left press on a window that is not active: the top-level
    // window being clicked, the hit-test code, and the mouse message.
    const HWND indicator = findIndicator();
    return askIndicator(answer, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(indicator),
                        MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN));
  }
  if (verb == "drop") {
    if (!(in >> x >> y)) return failure(answer, "usage: drop X Y");
    return dropCommand(answer, x, y);
  }
  if (verb == "watch-foreground") {
    if (!(in >> x) || x < 0) return failure(answer, "usage: watch-foreground MILLISECONDS");
    return watchCommand(answer, x);
  }
  if (verb == "send" || verb == "post" || verb == "broadcast-send" || verb == "broadcast-post") {
    unsigned long long message = 0;
    unsigned long long wParam = 0;
    unsigned long long lParam = 0;
    if (!parseNumber(in, message) || !parseNumber(in, wParam) || !parseNumber(in, lParam) ||
        message > 0xFFFFFFFFull) {
      return failure(answer, "usage: send|post|broadcast-send|broadcast-post MSG WPARAM LPARAM");
    }
    return deliverCommand(answer, verb, static_cast<UINT>(message), static_cast<WPARAM>(wParam),
                          static_cast<LPARAM>(lParam));
  }
  if (verb == "post-quit") return deliverCommand(answer, "post", WM_QUIT, 0, 0);
  if (verb == "reg-get") return regGetCommand(answer);
  if (verb == "reg-set") {
    if (!(in >> x)) return failure(answer, "usage: reg-set X [Y]");
    return (in >> y) ? regSetCommand(answer, x, &y) : regSetCommand(answer, x, nullptr);
  }
  if (verb == "reg-delete") return regDeleteCommand(answer);
  return failure(answer, "unknown command");
}

}  // namespace

int main(int argc, char** argv) {
  // The indicator's rectangle, the monitors and the drop point in the screen's own pixels, as
  // the host (per-monitor aware) places them; Wine 8 refuses the call, its processes being per-
  // monitor aware already.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (argc >= 2 && std::string(argv[1]) == "serve") {
    std::string line;
    while (nextCommandLine(line)) {
      if (line == "quit") break;
      runCommand(line).print();
    }
    return 0;
  }
  if (argc < 2) {
    std::cerr << "usage: overlay-probe.exe COMMAND [ARGS] | serve\n";
    return 2;
  }
  std::string line;
  for (int i = 1; i < argc; ++i) line += std::string(argv[i]) + ' ';
  const JsonLine answer = runCommand(line);
  answer.print();
  return answer.text().find("\"ok\":true") != std::string::npos ? 0 : 1;
}
