// A host started the way the browser starts one on Linux: its standard input and output are
// pipes to this process, its standard error is this process's, and it runs in a process group
// of its own, so that a Ctrl+C meant for the client reaches the host only as the end of its input.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Owns one file descriptor and closes it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

enum class ReadOutcome {
  Complete,  // every byte asked for arrived
  Closed,    // the host closed its output first
  TimedOut,  // the deadline passed first
  Failed,    // the pipe reported an error
};

struct HostEnd {
  enum class Way {
    Exited,     // value is the exit code
    Signalled,  // value is the signal that ended it
    Killed,     // still running when the grace ran out, and killed then
    Unknown,    // its status could not be collected
  };
  Way way = Way::Unknown;
  int value = 0;
};

class HostProcess {
 public:
  // The browser gives a host this long after closing its input, then kills it.
  static constexpr std::chrono::milliseconds kExitGrace{2000};

  // Starts argv[0] (looked up on PATH when it has no slash) with argv as its arguments.
  // Empty with `error` set when it could not be started.
  static std::optional<HostProcess> start(const std::vector<std::string>& argv,
                                          std::string& error);

  HostProcess(HostProcess&& other) noexcept;
  HostProcess& operator=(HostProcess&&) = delete;
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  // A host still running is killed, so that none outlives the client.
  ~HostProcess();

  // False when the host's input is closed (it has gone, or closed it).
  bool writeAll(std::string_view bytes);

  // Reads exactly `count` bytes into `into` unless the host closes its output, the deadline
  // passes, or the pipe fails; `got` tells how many arrived.
  ReadOutcome readExact(char* into, std::size_t count,
                        std::chrono::steady_clock::time_point deadline, std::size_t& got);

  // Whatever the host has written that has not been read, without waiting for more.
  std::string readAvailable();

  // What the browser does on disconnect: the host sees the end of its input.
  void closeInput();

  // Waits up to `grace` for the host to end; past that, kills its process group.
  HostEnd waitForEnd(std::chrono::milliseconds grace);

 private:
  HostProcess(pid_t pid, UniqueFd input, UniqueFd output)
      : pid_(pid), input_(std::move(input)), output_(std::move(output)) {}

  pid_t pid_ = -1;  // -1 once reaped
  UniqueFd input_;   // the write end of the host's standard input
  UniqueFd output_;  // the read end of the host's standard output
};
