// A browser of its own for the Wine tests: a plain window of one colour, and a host that it
// starts over pipes of its own, as a browser does. Built twice: as msedge.exe, a browser under
// another name than chrome.exe, and as player.exe, a program named like no browser.
//
//   msedge.exe LEFT TOP RIGHT BOTTOM      window rectangle in screen pixels
//
// Commands, one a line, each answered by one JSON line on standard output:
//   start named HOST_EXE      the host started as Chrome on Windows starts one: two named pipes
//                             of this program's, and, hidden between them,
//                             %COMSPEC% /d /c "HOST_EXE" ORIGIN --parent-window=0 < IN > OUT
//   start anonymous HOST_EXE  the host started directly on the ends of two anonymous pipes
//                             (CreatePipe), the server end of the one it reads on its side
//   send JSON                 JSON to the host as one frame; answers with the reply's body
//   front                     the window to the front (restored first when minimised)
//   minimise                  the window minimised, as with its minimise button; answers how
//                             long from just before that until the indicator was hidden
//   close                     the window destroyed, as when the user closes it (the program and
//                             its host stay); answers likewise
//   stop                      closes the host's input; answers once the host has ended, with
//                             its exit code
// The times of "minimise" and "close" are in microseconds, looked at as switch-timer.exe looks
// (indicator_watch.h).
// The start itself is answered too, with the window's handle and the program's process id.
// Every wait has a deadline; the end of standard input closes the host's input, ends a host
// that outlives that by force, and ends the program with its window.

#include <windows.h>
// This one needs <windows.h> first.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "chrome_start.h"
#include "indicator_watch.h"
#include "json_line.h"
#include "pipe_io.h"
#include "platform/unique_handle.h"
#include "support/frames.h"
#include "tool_window.h"
#include "utf8_text.h"
#include "window_front.h"

#ifndef TOOL_WINDOW_TITLE
#error "TOOL_WINDOW_TITLE names the window"
#endif
#ifndef TOOL_WINDOW_COLOUR
#error "TOOL_WINDOW_COLOUR is the fill as 0xRRGGBB"
#endif

namespace {

constexpr wchar_t kClassName[] = L"NOVRA.Test.LaunchingBrowser";
// A cold start of cmd.exe and the host under Wine takes a few seconds; a loaded machine more.
constexpr DWORD kStartMs = 30000;
constexpr DWORD kReplyMs = 10000;
// How long a host may take to end after its input closed before it is reported as stuck.
constexpr DWORD kEndMs = 10000;
// Sent by the command thread to the window's thread, which brings its window to the front.
constexpr UINT kFrontMessage = WM_APP + 40;
// Posted by the command thread at the end of its input: the program ends with its window.
constexpr UINT kQuitMessage = WM_APP + 41;
// Sent by the command thread to the window's thread, which minimises or destroys its window
// and answers with the time (nowUs) taken just before.
constexpr UINT kMinimiseMessage = WM_APP + 42;
constexpr UINT kCloseMessage = WM_APP + 43;

// ---- The window ----

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kFrontMessage:
      return bringToFront(window) ? 1 : 0;
    case kMinimiseMessage: {
      const long long start = nowUs();
      ShowWindow(window, SW_MINIMIZE);
      return static_cast<LRESULT>(start);
    }
    case kCloseMessage: {
      const long long start = nowUs();
      DestroyWindow(window);
      return static_cast<LRESULT>(start);
    }
    case WM_DESTROY:
    case kQuitMessage:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// ---- The host and its pipes ----

// One call on a pipe: overlapped, with its deadline, on the named pipes, which are made for it;
// plain on the anonymous ones, which cannot be.
Io pipeCall(HANDLE pipe, bool overlapped, DWORD milliseconds, DWORD& bytes,
            BOOL (*start)(HANDLE, void*, DWORD, DWORD*, OVERLAPPED*), void* data, DWORD size) {
  bytes = 0;
  if (!overlapped) {
    if (start(pipe, data, size, &bytes, nullptr)) return Io::Done;
    return isClosedError(GetLastError()) ? Io::Closed : Io::Failed;
  }
  const KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED call{};
  call.hEvent = event.get();
  return finishOverlapped(pipe, call, start(pipe, data, size, nullptr, &call), milliseconds, bytes);
}

BOOL startRead(HANDLE pipe, void* data, DWORD size, DWORD* bytes, OVERLAPPED* call) {
  return ReadFile(pipe, data, size, bytes, call);
}
BOOL startWrite(HANDLE pipe, void* data, DWORD size, DWORD* bytes, OVERLAPPED* call) {
  return WriteFile(pipe, data, size, bytes, call);
}
BOOL startConnect(HANDLE pipe, void*, DWORD, DWORD*, OVERLAPPED* call) {
  return ConnectNamedPipe(pipe, call);
}

class HostLink {
 public:
  ~HostLink() { stop(nullptr); }

  bool running() const { return static_cast<bool>(host_); }

  // Starts the host; false with `why` set when it could not be.
  bool start(bool named, const std::wstring& hostExe, std::string& why) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(hostExe.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES) {
      why = "no host at the path given";
      return false;
    }
    named_ = named;
    return named ? startNamed(full, why) : startAnonymous(full, why);
  }

  // Sends one frame and reads the reply's body.
  bool exchange(const std::string& body, std::string& reply, std::string& why) {
    const std::string frame = encodeFrame(body);
    DWORD bytes = 0;
    const Io sent = pipeCall(toHost_.get(), named_, kReplyMs, bytes, startWrite,
                             const_cast<char*>(frame.data()), static_cast<DWORD>(frame.size()));
    if (sent != Io::Done || bytes != frame.size()) {
      why = std::string("sending: ") + describe(sent);
      return false;
    }
    const ULONGLONG deadline = GetTickCount64() + kReplyMs;
    char length[4];
    Io io = readExact(length, 4, deadline);
    if (io != Io::Done) {
      why = std::string("the reply's length: ") + describe(io);
      return false;
    }
    const std::uint32_t size = decodeFrameLength(length);
    if (size > kMaxFrameBody) {
      why = "a reply over the limit";
      return false;
    }
    reply.assign(size, '\0');
    io = readExact(reply.data(), size, deadline);
    if (io != Io::Done) {
      why = std::string("the reply's body: ") + describe(io);
      return false;
    }
    return true;
  }

  // Closes the host's input and waits for it to end; its exit code, or nothing when it had to
  // be ended by force. Without `exitCode` nothing is reported.
  bool stop(DWORD* exitCode) {
    toHost_.reset();
    bool ended = true;
    for (KernelHandle* process : {&host_, &cmd_}) {
      if (!*process) continue;
      if (WaitForSingleObject(process->get(), kEndMs) != WAIT_OBJECT_0) {
        ended = false;
        TerminateProcess(process->get(), 3);
        WaitForSingleObject(process->get(), 5000);
      } else if (process == &host_ && exitCode != nullptr) {
        GetExitCodeProcess(process->get(), exitCode);
      }
    }
    host_.reset();
    cmd_.reset();
    fromHost_.reset();
    return ended;
  }

 private:
  bool startNamed(const std::wstring& hostExe, std::string& why) {
    ChromePipes pipes;
    if (!createChromePipes(L"launching-browser", pipes)) {
      why = "cannot create the named pipes";
      return false;
    }
    toHost_ = std::move(pipes.toHost);
    fromHost_ = std::move(pipes.fromHost);
    std::wstring command;
    if (!chromeCommandLine(hostExe, pipes, command)) {
      why = "COMSPEC is not set";
      return false;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    if (!launch(command, FALSE, CREATE_NO_WINDOW, startup, cmd_, why)) return false;

    for (HANDLE pipe : {toHost_.get(), fromHost_.get()}) {
      DWORD bytes = 0;
      const Io io = pipeCall(pipe, true, kStartMs, bytes, startConnect, nullptr, 0);
      if (io != Io::Done) {
        why = std::string("cmd.exe did not open the pipes: ") + describe(io);
        return false;
      }
    }
    // The host itself, found while it runs, so that its own end is what "stop" waits for.
    const std::wstring image = hostExe.substr(hostExe.find_last_of(L"\\/") + 1);
    const ULONGLONG deadline = GetTickCount64() + kStartMs;
    DWORD cmdId = GetProcessId(cmd_.get());
    while (!host_) {
      if (const DWORD id = findChild(cmdId, image)) {
        host_.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        if (!host_) {
          why = "cannot open the host process";
          return false;
        }
      } else if (WaitForSingleObject(cmd_.get(), 0) == WAIT_OBJECT_0) {
        why = "cmd.exe ended without starting the host";
        return false;
      } else if (GetTickCount64() >= deadline) {
        why = "no host below cmd.exe in time";
        return false;
      } else {
        Sleep(10);
      }
    }
    return true;
  }

  bool startAnonymous(const std::wstring& hostExe, std::string& why) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE hostIn = nullptr;
    HANDLE toHost = nullptr;
    HANDLE fromHost = nullptr;
    HANDLE hostOut = nullptr;
    if (!CreatePipe(&hostIn, &toHost, &inheritable, 0)) {
      why = "cannot create the host's input pipe";
      return false;
    }
    toHost_.reset(toHost);
    const KernelHandle hostInput(hostIn);
    if (!CreatePipe(&fromHost, &hostOut, &inheritable, 0)) {
      why = "cannot create the host's output pipe";
      return false;
    }
    fromHost_.reset(fromHost);
    const KernelHandle hostOutput(hostOut);
    // Only the host's own ends go to the host.
    SetHandleInformation(toHost_.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(fromHost_.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = hostInput.get();
    startup.hStdOutput = hostOutput.get();
    startup.hStdError = nullptr;
    const std::wstring command = L"\"" + hostExe + L"\" " + kTestOrigin + L" --parent-window=0";
    return launch(command, TRUE, 0, startup, host_, why);
  }

  static bool launch(const std::wstring& command, BOOL inherit, DWORD flags, STARTUPINFOW& startup,
                     KernelHandle& process, std::string& why) {
    PROCESS_INFORMATION started{};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                        &startup, &started)) {
      why = "cannot start the host (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    const KernelHandle thread(started.hThread);
    process.reset(started.hProcess);
    return true;
  }

  // Reads exactly `count` bytes, looking first at what the pipe holds, so that a read never
  // waits past the deadline on a pipe that cannot be read overlapped.
  Io readExact(char* into, DWORD count, ULONGLONG deadline) {
    DWORD got = 0;
    while (got < count) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return Io::TimedOut;
      DWORD available = 0;
      if (!PeekNamedPipe(fromHost_.get(), nullptr, 0, nullptr, &available, nullptr)) {
        return isClosedError(GetLastError()) ? Io::Closed : Io::Failed;
      }
      if (available == 0) {
        Sleep(5);
        continue;
      }
      DWORD bytes = 0;
      const Io io = pipeCall(fromHost_.get(), named_, static_cast<DWORD>(deadline - now), bytes,
                             startRead, into + got, std::min(available, count - got));
      if (io != Io::Done) return io;
      if (bytes == 0) return Io::Closed;
      got += bytes;
    }
    return Io::Done;
  }

  bool named_ = false;
  KernelHandle toHost_;
  KernelHandle fromHost_;
  KernelHandle cmd_;   // cmd.exe between the pipes, in the named way
  KernelHandle host_;  // the host itself
};

// Reads commands until the end of input; the window's thread carries "front" out.
void commandLoop(HWND window) {
  HostLink host;
  std::string line;
  while (nextCommandLine(line)) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    JsonLine answer;
    answer.field("command", verb);
    std::string why;
    if (verb == "front") {
      const bool inFront = SendMessageW(window, kFrontMessage, 0, 0) != 0;
      answer.field("ok", inFront).field("foreground", inFront);
    } else if (verb == "minimise" || verb == "close") {
      if (!IsWindow(window)) {
        answer.field("ok", false).field("error", "the window is closed");
      } else {
        const auto start = static_cast<long long>(
            SendMessageW(window, verb == "minimise" ? kMinimiseMessage : kCloseMessage, 0, 0));
        watchIndicator(false, start, answer);
      }
    } else if (verb == "start") {
      std::string how;
      std::string path;
      in >> how;
      std::getline(in >> std::ws, path);
      if ((how != "named" && how != "anonymous") || path.empty()) {
        answer.field("ok", false).field("error", "usage: start named|anonymous HOST_EXE");
      } else if (host.running()) {
        answer.field("ok", false).field("error", "a host runs already");
      } else if (!host.start(how == "named", widen(path), why)) {
        answer.field("ok", false).field("error", why);
      } else {
        answer.field("ok", true);
      }
    } else if (verb == "send") {
      std::string body;
      std::getline(in >> std::ws, body);
      std::string reply;
      if (!host.running()) {
        answer.field("ok", false).field("error", "no host runs");
      } else if (!host.exchange(body, reply, why)) {
        answer.field("ok", false).field("error", why);
      } else {
        answer.field("ok", true).field("reply", reply);
      }
    } else if (verb == "stop") {
      DWORD code = 0;
      if (!host.running()) {
        answer.field("ok", false).field("error", "no host runs");
      } else if (!host.stop(&code)) {
        answer.field("ok", false).field("error", "the host did not end after its input closed");
      } else {
        answer.field("ok", true).field("exit", static_cast<long long>(code));
      }
    } else {
      answer.field("ok", false).field("error", "unknown command");
    }
    answer.print();
  }
  host.stop(nullptr);
  PostMessageW(window, kQuitMessage, 0, 0);
}

bool parseRect(int argc, char** argv, RECT& rect) {
  if (argc != 5) return false;
  std::istringstream in(std::string(argv[1]) + ' ' + argv[2] + ' ' + argv[3] + ' ' + argv[4]);
  long left = 0;
  long top = 0;
  long right = 0;
  long bottom = 0;
  if (!(in >> left >> top >> right >> bottom) || right <= left || bottom <= top) return false;
  rect = RECT{left, top, right, bottom};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  RECT rect{};
  if (!parseRect(argc, argv, rect)) {
    std::fprintf(stderr, "usage: %s LEFT TOP RIGHT BOTTOM\n", argv[0]);
    return 2;
  }
  // Sized in the screen's own pixels at any scale, as a browser's frame is.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  const unsigned long rgb = TOOL_WINDOW_COLOUR;
  // Deleted when the program ends, after its window.
  const GdiObject<HBRUSH> background(
      CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)));
  const WNDCLASSEXW windowClass = filledClass(kClassName, windowProc, background.get());
  if (RegisterClassExW(&windowClass) == 0) return 1;

  const HWND window = createPopup(kClassName, TOOL_WINDOW_TITLE, rect);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  const bool inFront = bringToFront(window);
  RECT placed{};
  GetWindowRect(window, &placed);
  JsonLine()
      .field("event", "ready")
      .field("hwnd", static_cast<long long>(reinterpret_cast<INT_PTR>(window)))
      .field("pid", static_cast<long long>(GetCurrentProcessId()))
      .field("rect", placed)
      .field("foreground", inFront)
      .print();

  runBesideCommands(commandLoop, window);
  return 0;
}
