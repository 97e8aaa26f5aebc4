#include "host_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// The test writes to hosts that may already have gone; that must fail the write, not end the
// test program.
[[maybe_unused]] const bool kWritesToGoneReadersFail = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Fd::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Pipe makePipe() {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

std::ostream& operator<<(std::ostream& out, const HostExit& exit) {
  if (exit.hung) return out << "still running at the limit";
  if (exit.exited) return out << "exit code " << exit.code;
  return out << "ended by signal " << exit.signal;
}

HostChild HostChild::start(int in, int out) {
  // Made before fork: the child only calls what is safe between fork and exec.
  char* const argv[] = {const_cast<char*>(NOVRA_HOST_BINARY), nullptr};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    if (in >= 0) {
      dup2(in, 0);
    } else {
      ::close(0);
    }
    if (out >= 0) {
      dup2(out, 1);
    } else {
      ::close(1);
    }
    execv(argv[0], argv);
    _exit(127);
  }
  return HostChild(pid);
}

HostChild::~HostChild() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

HostExit HostChild::wait(std::chrono::milliseconds limit, rusage* usage) {
  HostExit result;
  if (pid_ <= 0) return result;
  const Clock::time_point deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    rusage ignored{};
    const pid_t done = wait4(pid_, &status, WNOHANG, usage != nullptr ? usage : &ignored);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) return result;
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      result.hung = true;
      return result;
    }
    std::this_thread::sleep_for(2ms);
  }
  pid_ = -1;
  result.exited = WIFEXITED(status);
  if (result.exited) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

bool readable(int fd, std::chrono::milliseconds limit) {
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const int ready = poll(&entry, 1, static_cast<int>(limit.count()));
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

bool readExactly(int fd, std::size_t count, std::string& out, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  char buffer[4096];
  while (count > 0) {
    if (!readable(fd, std::chrono::milliseconds(msLeft(deadline)))) return false;
    const ssize_t got = read(fd, buffer, std::min(count, sizeof buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(got));
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string readToEnd(int fd, std::chrono::milliseconds limit, bool& ended) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::string out;
  char buffer[4096];
  ended = false;
  for (;;) {
    if (!readable(fd, std::chrono::milliseconds(msLeft(deadline)))) return out;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
      return out;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::int64_t peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      std::int64_t kb = -1;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

std::string frame(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                  static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  out.append(body);
  return out;
}
