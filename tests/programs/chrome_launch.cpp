// Starts the host exactly the way Chrome on Windows starts a native-messaging host, and checks
// that it ends the way Chrome needs when the channel closes.
//
//   chrome-launch.exe HOST_EXE
//   chrome-launch.exe [--chromium] [--origin ORIGIN] --find NAME
//
// With --find, the host is the one Chrome (a Chromium-branded build with --chromium) reaches for
// the host name NAME and the extension origin ORIGIN (default the test extension's): the policy,
// the registry keys in Chromium's order, the manifest and its checks (host_lookup.h). Each key
// tried is printed; when the browser would start no host, the run prints "REFUSED:" with the
// text the extension would be given and the browser's reason, and exits 3.
//
// Chrome makes two named pipes of its own and runs, hidden and with the host's folder as the
// current directory,
//     %COMSPEC% /d /c "HOST_EXE" ORIGIN --parent-window=0 < \\.\pipe\NAME.out > \\.\pipe\NAME.in
// keeping only cmd.exe's process handle. It then exchanges frames over the pipes. When it
// disconnects it closes the pipe the host reads from and gives the host 2 seconds to close its
// output before it terminates cmd.exe, which would leave a host still running behind it.
//
// This program does the same, exchanges a "hide" and an "update" frame and checks the reply
// texts literally, closes the host's input, measures the time until the host's output pipe
// breaks, and checks that the host itself (found as the novra-overlay.exe whose parent is
// cmd.exe) has ended with exit code 0 within those 2 seconds, and cmd.exe with it. It prints
// each step (the host's own image path among them) and one result line, and exits 0 when every
// check held, 1 otherwise, 2 when the command line was wrong. Every wait has a deadline: nothing
// here can hang.

#include <windows.h>
// This one needs <windows.h> first.
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "chrome_start.h"
#include "host_lookup.h"
#include "pipe_io.h"
#include "platform/unique_handle.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

// A cold start of cmd.exe and the host under Wine takes a few seconds; a loaded machine more.
constexpr DWORD kStartMs = 30000;
constexpr DWORD kReplyMs = 10000;
// Chrome terminates cmd.exe 2 seconds after it closed the host's input.
constexpr ULONGLONG kChromeGraceMs = 2000;
// How long the output is watched past that limit, so a slow close is measured, not only failed.
constexpr ULONGLONG kWatchMs = 10000;

double millisecondsSince(LARGE_INTEGER start) {
  LARGE_INTEGER now;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

struct Overlapped {
  Overlapped() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped.hEvent = event.get();
  }
  KernelHandle event;
  OVERLAPPED overlapped{};
};

Io connectPipe(HANDLE pipe, DWORD milliseconds) {
  Overlapped call;
  DWORD bytes = 0;
  return finishOverlapped(pipe, call.overlapped, ConnectNamedPipe(pipe, &call.overlapped),
                          milliseconds, bytes);
}

Io writeAll(HANDLE pipe, const std::string& data, DWORD milliseconds) {
  Overlapped call;
  DWORD bytes = 0;
  const BOOL started =
      WriteFile(pipe, data.data(), static_cast<DWORD>(data.size()), nullptr, &call.overlapped);
  const Io io = finishOverlapped(pipe, call.overlapped, started, milliseconds, bytes);
  return io == Io::Done && bytes != data.size() ? Io::Failed : io;
}

// Reads exactly `count` bytes unless the pipe closes, fails or the deadline passes first.
Io readExact(HANDLE pipe, char* into, DWORD count, ULONGLONG deadline, DWORD& got) {
  got = 0;
  while (got < count) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return Io::TimedOut;
    Overlapped call;
    DWORD bytes = 0;
    const BOOL started = ReadFile(pipe, into + got, count - got, nullptr, &call.overlapped);
    const Io io =
        finishOverlapped(pipe, call.overlapped, started, static_cast<DWORD>(deadline - now), bytes);
    if (io != Io::Done) return io;
    if (bytes == 0) return Io::Closed;
    got += bytes;
  }
  return Io::Done;
}

class Launch {
 public:
  Launch(std::wstring hostExe, std::wstring origin)
      : hostExe_(std::move(hostExe)), origin_(std::move(origin)) {}

  ~Launch() {
    // Whatever failed, nothing of this run is left behind.
    for (const KernelHandle* process : {&host_, &cmd_}) {
      if (*process && WaitForSingleObject(process->get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process->get(), 3);
        WaitForSingleObject(process->get(), 5000);
      }
    }
  }

  bool run() {
    return start() && findHost() && exchange("{\"type\":\"hide\"}", kReplyHidden) &&
           exchange(
               "{\"type\":\"update\",\"recording\":true,\"targetTabActive\":true,"
               "\"targetWindowFocused\":true}",
               kReplyHidden) &&
           closeAndWatch();
  }

  const std::string& failure() const { return failure_; }
  const std::string& summary() const { return summary_; }

 private:
  bool fail(const std::string& why) {
    failure_ = why;
    return false;
  }

  bool start() {
    ChromePipes pipes;
    if (!createChromePipes(L"chrome-launch", pipes)) return fail("cannot create the named pipes");
    toHost_ = std::move(pipes.toHost);
    fromHost_ = std::move(pipes.fromHost);
    std::wstring command;
    if (!chromeCommandLine(hostExe_, pipes, command, origin_)) return fail("COMSPEC is not set");
    std::wstring folder = hostExe_.substr(0, hostExe_.find_last_of(L"\\/"));
    std::printf("command: %s\n", toUtf8(command).c_str());

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        folder.c_str(), &startup, &process)) {
      return fail("cannot start cmd.exe (error " + std::to_string(GetLastError()) + ")");
    }
    // Chrome keeps the process handle of cmd.exe and nothing else.
    const KernelHandle thread(process.hThread);
    cmd_.reset(process.hProcess);
    cmdId_ = process.dwProcessId;

    for (HANDLE pipe : {toHost_.get(), fromHost_.get()}) {
      const Io io = connectPipe(pipe, kStartMs);
      if (io != Io::Done) {
        return fail(std::string("cmd.exe did not open the pipes within ") +
                    std::to_string(kStartMs) + " ms: " + describe(io));
      }
    }
    return true;
  }

  // The full path of the program the process runs, as Windows reports it.
  std::string imagePath(DWORD id) const {
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(host_.get(), 0, path, &size)) {
      return "(no image path for process " + std::to_string(id) + ")";
    }
    return toUtf8(std::wstring(path, size));
  }

  // Found while it runs, so that its end can be told apart from cmd.exe's afterwards.
  bool findHost() {
    const std::wstring image = hostExe_.substr(hostExe_.find_last_of(L"\\/") + 1);
    const ULONGLONG deadline = GetTickCount64() + kStartMs;
    for (;;) {
      if (const DWORD id = findChild(cmdId_, image)) {
        host_.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        if (!host_) return fail("cannot open the host process");
        if (WaitForSingleObject(host_.get(), 0) != WAIT_TIMEOUT) {
          return fail("the host ended before it was asked anything");
        }
        std::printf("host: %s, process %lu, child of cmd.exe %lu\n", imagePath(id).c_str(),
                    static_cast<unsigned long>(id), static_cast<unsigned long>(cmdId_));
        return true;
      }
      if (WaitForSingleObject(cmd_.get(), 0) == WAIT_OBJECT_0) {
        return fail("cmd.exe ended without starting the host");
      }
      if (GetTickCount64() >= deadline) {
        return fail("no " + toUtf8(image) + " child of cmd.exe within " + std::to_string(kStartMs) +
                    " ms");
      }
      Sleep(10);
    }
  }

  bool exchange(const std::string& message, std::string_view expected) {
    const Io sent = writeAll(toHost_.get(), encodeFrame(message), kReplyMs);
    if (sent != Io::Done) return fail("sending " + message + ": " + describe(sent));
    const ULONGLONG deadline = GetTickCount64() + kReplyMs;
    char length[4];
    DWORD got = 0;
    Io io = readExact(fromHost_.get(), length, 4, deadline, got);
    if (io != Io::Done) return fail("reply to " + message + ": " + describe(io));
    const std::uint32_t size = decodeFrameLength(length);
    if (size > kMaxFrameBody) return fail("reply to " + message + " over the limit");
    std::string body(size, '\0');
    io = readExact(fromHost_.get(), body.data(), size, deadline, got);
    if (io != Io::Done) return fail("reply to " + message + " cut short: " + describe(io));
    std::printf("-> %s\n<- %s\n", message.c_str(), body.c_str());
    if (body != expected) {
      return fail("reply to " + message + " is " + body + ", not " + std::string(expected));
    }
    return true;
  }

  bool closeAndWatch() {
    LARGE_INTEGER closedAt;
    QueryPerformanceCounter(&closedAt);
    const ULONGLONG limit = GetTickCount64() + kChromeGraceMs;
    toHost_.reset();

    char byte = 0;
    DWORD got = 0;
    const Io io = readExact(fromHost_.get(), &byte, 1, GetTickCount64() + kWatchMs, got);
    const double outputMs = millisecondsSince(closedAt);
    if (io == Io::Done) return fail("the host wrote after its input closed");
    if (io != Io::Closed) {
      return fail("the host's output was still open " + std::to_string(kWatchMs) +
                  " ms after its input closed (" + describe(io) + ")");
    }
    char measured[160];
    std::snprintf(
        measured, sizeof measured,
        "the host's output closed %.0f ms after its input (limit %llu ms, margin %.0f ms)",
        outputMs, kChromeGraceMs, static_cast<double>(kChromeGraceMs) - outputMs);
    std::printf("%s\n", measured);
    summary_ = measured;
    if (outputMs > static_cast<double>(kChromeGraceMs)) return fail(measured);

    const ULONGLONG now = GetTickCount64();
    const DWORD left = static_cast<DWORD>(limit > now ? limit - now : 0);
    if (WaitForSingleObject(host_.get(), left) != WAIT_OBJECT_0) {
      return fail(summary_ + ", but the host was still running at the limit");
    }
    DWORD hostCode = 0;
    GetExitCodeProcess(host_.get(), &hostCode);
    const ULONGLONG afterHost = GetTickCount64();
    const bool cmdEnded =
        WaitForSingleObject(cmd_.get(), static_cast<DWORD>(limit > afterHost ? limit - afterHost
                                                                             : 0)) == WAIT_OBJECT_0;
    DWORD cmdCode = 0;
    GetExitCodeProcess(cmd_.get(), &cmdCode);
    std::printf("host exit code %lu; cmd.exe %s, exit code %lu\n",
                static_cast<unsigned long>(hostCode), cmdEnded ? "ended" : "still running",
                static_cast<unsigned long>(cmdCode));
    if (hostCode != 0)
      return fail(summary_ + ", but the host exited with " + std::to_string(hostCode));
    if (!cmdEnded) return fail(summary_ + ", but cmd.exe was still running at the limit");
    if (cmdCode != 0)
      return fail(summary_ + ", but cmd.exe exited with " + std::to_string(cmdCode));
    return true;
  }

  std::wstring hostExe_;
  std::wstring origin_;
  KernelHandle toHost_;
  KernelHandle fromHost_;
  KernelHandle cmd_;
  DWORD cmdId_ = 0;
  KernelHandle host_;
  std::string failure_;
  std::string summary_;
};

// The host the browser reaches for the name and origin; empty, with the reason printed, when
// it reaches none.
std::wstring registeredHost(const std::string& name, Brand brand, const std::string& origin) {
  std::vector<std::string> steps;
  const FoundHost found = findRegisteredHost(name, brand, origin, steps);
  for (const std::string& step : steps) std::printf("lookup: %s\n", step.c_str());
  if (found.refusal != Refusal::None) {
    std::printf("chrome-launch: REFUSED: %s (%s)\n", browserText(found.refusal),
                found.reason.c_str());
    return {};
  }
  std::printf("manifest: %s\nexe: %s\n", toUtf8(found.manifest).c_str(),
              toUtf8(found.hostExe).c_str());
  return found.hostExe;
}

int usage() {
  std::fprintf(stderr,
               "usage: chrome-launch.exe HOST_EXE\n"
               "       chrome-launch.exe [--chromium] [--origin ORIGIN] --find NAME\n");
  return 2;
}

}  // namespace

int main() {
  // Every line reaches the log at once, also when the run is stopped by its deadline.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return usage();
  std::vector<std::wstring> args(argv + 1, argv + argc);
  LocalFree(argv);

  std::wstring host;
  std::wstring origin = kTestOrigin;
  if (args.size() == 1 && args[0].rfind(L"--", 0) != 0) {
    host = args[0];
  } else {
    Brand brand = Brand::Chrome;
    std::wstring name;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == L"--chromium") {
        brand = Brand::Chromium;
      } else if ((args[i] == L"--origin" || args[i] == L"--find") && i + 1 < args.size()) {
        (args[i] == L"--origin" ? origin : name) = args[i + 1];
        ++i;
      } else {
        return usage();
      }
    }
    if (name.empty()) return usage();
    host = registeredHost(toUtf8(name), brand, toUtf8(origin));
    if (host.empty()) return 3;
  }
  // The host's full path with the separators cmd.exe expects.
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(host.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH || GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "chrome-launch: no host at the path given\n");
    return 2;
  }
  Launch launch(full, origin);
  if (!launch.run()) {
    std::printf("chrome-launch: FAIL: %s\n", launch.failure().c_str());
    return 1;
  }
  std::printf("chrome-launch: PASS: replies as expected; %s; the host and cmd.exe ended with 0\n",
              launch.summary().c_str());
  return 0;
}
