// The Linux host binary started as a child process, as the browser starts it: its standard input
// and output are descriptors whose other ends the test holds. Every wait has a limit, so a host
// that hangs fails the test instead of stalling the run.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

using namespace std::chrono_literals;

// A descriptor the test owns; closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
};

// Both ends close-on-exec, so the child keeps only the end it is handed as 0 or 1; a stray
// copy of the write end would keep its input from ever ending.
struct Pipe {
  Fd read;
  Fd write;
};
Pipe makePipe();

struct HostExit {
  bool exited = false;   // ended by exit, not by a signal
  int code = -1;         // the exit code when it exited
  int signal = 0;        // the signal that ended it otherwise
  bool hung = false;     // still running at the limit (then killed)

  bool exitedWithZero() const { return exited && code == 0; }
};
std::ostream& operator<<(std::ostream& out, const HostExit& exit);

class HostChild {
 public:
  // `in` and `out` become the child's descriptors 0 and 1; -1 leaves that descriptor closed.
  // SIGPIPE is back to its default in the child, whatever the test ignores, so that a host that
  // dies of it shows.
  static HostChild start(int in, int out);

  HostChild(HostChild&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  HostChild& operator=(HostChild&&) = delete;
  ~HostChild();  // a child still running is killed and reaped

  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the child to end; `usage` receives its resource use.
  HostExit wait(std::chrono::milliseconds limit, rusage* usage = nullptr);

 private:
  explicit HostChild(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

// Whether a byte (or the end) can be read from `fd` within `limit`.
bool readable(int fd, std::chrono::milliseconds limit);
// Appends exactly `count` bytes to `out`; false when the input ends or `limit` passes first.
bool readExactly(int fd, std::size_t count, std::string& out, std::chrono::milliseconds limit);
// Everything until the end of the input; `ended` tells whether the end came within `limit`.
std::string readToEnd(int fd, std::chrono::milliseconds limit, bool& ended);
// False when the other end has gone.
bool writeAll(int fd, std::string_view bytes);

// The host's peak resident set so far (VmHWM of /proc/<pid>/status), in kB; -1 if unknown.
std::int64_t peakResidentKb(pid_t pid);

// A frame: the 4-byte little-endian length, then the body.
std::string frame(std::string_view body);

// The two replies a host on the stand-in desktop gives: it has no browser window, so the
// indicator is never shown.
inline constexpr std::string_view kAccepted =
    R"({"type":"state","host":"com.quoril.novra.overlay","ok":true,"visible":false})";
inline constexpr std::string_view kRejected =
    R"({"type":"state","host":"com.quoril.novra.overlay","ok":false,"visible":false})";
