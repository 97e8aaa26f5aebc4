#include "frame_client/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// Frees the spawn attributes and file actions on every way out of start().
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd = UniqueFd(fds[0]);
  writeEnd = UniqueFd(fds[1]);
  return true;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::optional<HostProcess> HostProcess::start(const std::vector<std::string>& argv,
                                              std::string& error) {
  // A write to a host that has gone must fail with EPIPE rather than end the client.
  ::signal(SIGPIPE, SIG_IGN);

  UniqueFd hostInput, toHost, fromHost, hostOutput;
  if (!makePipe(hostInput, toHost) || !makePipe(fromHost, hostOutput)) {
    error = std::string("cannot create pipes: ") + std::strerror(errno);
    return std::nullopt;
  }

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, hostInput.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, hostOutput.get(), STDOUT_FILENO);
  // The host gets SIGPIPE back at its default, which an ignored disposition would not be.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  const int result =
      posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
  if (result != 0) {
    error = "cannot start " + argv[0] + ": " + std::strerror(result);
    return std::nullopt;
  }
  // The host's ends now live in the host only, so its exit is seen here as end of input.
  hostInput.reset();
  hostOutput.reset();
  return HostProcess(pid, std::move(toHost), std::move(fromHost));
}

HostProcess::HostProcess(HostProcess&& other) noexcept
    : pid_(other.pid_), input_(std::move(other.input_)), output_(std::move(other.output_)) {
  other.pid_ = -1;
}

HostProcess::~HostProcess() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool HostProcess::writeAll(std::string_view bytes) {
  if (input_.get() < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

ReadOutcome HostProcess::readExact(char* into, std::size_t count,
                                   std::chrono::steady_clock::time_point deadline,
                                   std::size_t& got) {
  got = 0;
  while (got < count) {
    pollfd ready{output_.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, millisecondsUntil(deadline));
    if (polled < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::Failed;
    }
    if (polled == 0) return ReadOutcome::TimedOut;
    const ssize_t n = ::read(output_.get(), into + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::Failed;
    }
    if (n == 0) return ReadOutcome::Closed;
    got += static_cast<std::size_t>(n);
  }
  return ReadOutcome::Complete;
}

std::string HostProcess::readAvailable() {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd ready{output_.get(), POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) break;
    const ssize_t n = ::read(output_.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void HostProcess::closeInput() { input_.reset(); }

HostEnd HostProcess::waitForEnd(std::chrono::milliseconds grace) {
  HostEnd end;
  if (pid_ <= 0) return end;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      pid_ = -1;
      return end;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      end.way = HostEnd::Way::Killed;
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  if (WIFEXITED(status)) {
    end.way = HostEnd::Way::Exited;
    end.value = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.way = HostEnd::Way::Signalled;
    end.value = WTERMSIG(status);
  }
  return end;
}
