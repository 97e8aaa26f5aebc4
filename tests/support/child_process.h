// A program started as a child with pipes on its standard input and output, as the browser
// starts a host, and the reads, writes and waits that go with it. Every read and every wait has
// a deadline, so a child that hangs fails the caller, which can say what it waited for, instead
// of stalling it. Linux only: the Windows build is driven from Python under Wine.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline deadlineIn(std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() + limit;
}

// A descriptor the caller owns; closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  int release();
  void close();

 private:
  int fd_ = -1;
};

// Both ends close-on-exec, so a child keeps only the end it is handed as 0 or 1; a stray copy
// of the write end would keep its input from ever ending. Both -1 when no pipe could be made.
struct Pipe {
  Fd read;
  Fd write;
};
Pipe makePipe();

enum class ReadOutcome {
  Complete,  // every byte asked for arrived
  Closed,    // the other end closed first
  TimedOut,  // the deadline passed first
  Failed,    // the descriptor reported an error
};

// Whether a byte (or the end) can be read from `fd` within `limit`.
bool readable(int fd, std::chrono::milliseconds limit);
// Up to `capacity` bytes, as many as one read gives once the first is there; `got` tells how
// many. Complete when any arrived.
ReadOutcome readSome(int fd, char* into, std::size_t capacity, Deadline deadline, std::size_t& got);
// Exactly `count` bytes unless the other end closes, the deadline passes or the read fails;
// `got` tells how many arrived.
ReadOutcome readExactly(int fd, char* into, std::size_t count, Deadline deadline, std::size_t& got);
// Appends exactly `count` bytes to `out`; false when the input ends or `limit` passes first.
bool readExactly(int fd, std::size_t count, std::string& out, std::chrono::milliseconds limit);
// Everything until the end of the input; `ended` tells whether the end came in time.
std::string readToEnd(int fd, Deadline deadline, bool& ended);
std::string readToEnd(int fd, std::chrono::milliseconds limit, bool& ended);
// Whatever can be read now, without waiting for more.
std::string readAvailable(int fd);
// False when the other end has gone. It does not wait on a deadline: callers either write less
// than a pipe holds or read the other way with one, which ends a child that stopped reading.
bool writeAll(int fd, std::string_view bytes);

struct ChildExit {
  enum class Way {
    Exited,     // value is the exit code
    Signalled,  // value is the signal that ended it
    Killed,     // still running at the limit, and killed then: it hung
    Unknown,    // its status could not be collected
  };
  Way way = Way::Unknown;
  int value = 0;

  bool exitedWithZero() const { return way == Way::Exited && value == 0; }
};
std::ostream& operator<<(std::ostream& out, const ChildExit& exit);

struct ChildSetup {
  int input = -1;   // becomes the child's standard input; -1 leaves it closed
  int output = -1;  // becomes its standard output; -1 leaves it closed
  // Standard error goes to /dev/null instead of being this process's.
  bool quiet = false;
  // A process group of its own, so that a Ctrl+C meant for this process reaches the child
  // only as the end of its input; then it is killed as a group.
  bool ownGroup = false;
};

// A child still running when this goes out of scope is killed and reaped, so none outlives
// its caller. This process ignores SIGPIPE from the first start on, so that a write to a child
// that has gone fails instead of ending it; in the child SIGPIPE is back at its default, so a
// child that dies of it shows.
class ChildProcess {
 public:
  // Starts argv[0] (looked up on PATH when it has no slash) with argv as its arguments. Empty,
  // with `error` set, when it cannot be started.
  static std::optional<ChildProcess> spawn(const std::vector<std::string>& argv,
                                           const ChildSetup& setup, std::string& error);
  // Runs `body` in a forked copy of this process, its result the exit code, with the
  // descriptors of `setup` as its standard streams. Without a pid when fork failed.
  static ChildProcess forkRunning(const ChildSetup& setup, const std::function<int()>& body);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Waits up to `limit` for the child to end, and kills it past that; `usage` receives its
  // resource use.
  ChildExit wait(std::chrono::milliseconds limit, rusage* usage = nullptr);

 private:
  ChildProcess(pid_t pid, bool ownGroup) : pid_(pid), ownGroup_(ownGroup) {}
  void kill();

  pid_t pid_ = -1;  // -1 once reaped
  bool ownGroup_ = false;
};

// A child whose standard input and output are pipes to this process, the way the browser holds
// a host: this process writes the one and reads the other.
class PipedChild {
 public:
  // As ChildProcess::spawn; `setup`'s descriptors are replaced by the pipes.
  static std::optional<PipedChild> spawn(const std::vector<std::string>& argv, ChildSetup setup,
                                         std::string& error);

  int input() const { return input_.get(); }    // the write end of the child's standard input
  int output() const { return output_.get(); }  // the read end of its standard output
  // What the browser does on disconnect: the child sees the end of its input.
  void closeInput() { input_.close(); }
  // Closes this end of the child's output, so that its next write fails.
  void closeOutput() { output_.close(); }
  ChildProcess& process() { return process_; }

 private:
  PipedChild(ChildProcess process, Fd input, Fd output)
      : process_(std::move(process)), input_(std::move(input)), output_(std::move(output)) {}

  ChildProcess process_;
  Fd input_;
  Fd output_;
};

// A field of /proc/<pid>/status in kB ("VmHWM" the peak resident set, "VmRSS" the current);
// -1 if unknown.
std::int64_t procStatusKb(pid_t pid, std::string_view field);
