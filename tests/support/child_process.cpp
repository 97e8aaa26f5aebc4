#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

int msUntil(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `fd` to be readable (or at its end) until `deadline`.
ReadOutcome awaitReadable(int fd, Deadline deadline) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, msUntil(deadline));
    if (ready > 0) return ReadOutcome::Complete;
    if (ready == 0) return ReadOutcome::TimedOut;
    if (errno != EINTR) return ReadOutcome::Failed;
  }
}

void ignoreSigpipe() { signal(SIGPIPE, SIG_IGN); }

// Frees the spawn attributes and file actions on every way out of spawn().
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

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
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

bool readable(int fd, std::chrono::milliseconds limit) {
  return awaitReadable(fd, deadlineIn(limit)) == ReadOutcome::Complete;
}

ReadOutcome readSome(int fd, char* into, std::size_t capacity, Deadline deadline,
                     std::size_t& got) {
  got = 0;
  for (;;) {
    const ReadOutcome ready = awaitReadable(fd, deadline);
    if (ready != ReadOutcome::Complete) return ready;
    const ssize_t n = read(fd, into, capacity);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return ReadOutcome::Complete;
    }
    if (n == 0) return ReadOutcome::Closed;
    if (errno != EINTR) return ReadOutcome::Failed;
  }
}

ReadOutcome readExactly(int fd, char* into, std::size_t count, Deadline deadline,
                        std::size_t& got) {
  got = 0;
  while (got < count) {
    std::size_t n = 0;
    const ReadOutcome outcome = readSome(fd, into + got, count - got, deadline, n);
    if (outcome != ReadOutcome::Complete) return outcome;
    got += n;
  }
  return ReadOutcome::Complete;
}

bool readExactly(int fd, std::size_t count, std::string& out, std::chrono::milliseconds limit) {
  const std::size_t before = out.size();
  out.resize(before + count);
  std::size_t got = 0;
  const ReadOutcome outcome = readExactly(fd, out.data() + before, count, deadlineIn(limit), got);
  out.resize(before + got);
  return outcome == ReadOutcome::Complete;
}

std::string readToEnd(int fd, Deadline deadline, bool& ended) {
  std::string out;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    const ReadOutcome outcome = readSome(fd, buffer, sizeof buffer, deadline, got);
    if (outcome != ReadOutcome::Complete) {
      // A read error ends the input as surely as its end does.
      ended = outcome == ReadOutcome::Closed || outcome == ReadOutcome::Failed;
      return out;
    }
    out.append(buffer, got);
  }
}

std::string readToEnd(int fd, std::chrono::milliseconds limit, bool& ended) {
  return readToEnd(fd, deadlineIn(limit), ended);
}

std::string readAvailable(int fd) {
  std::string out;
  char buffer[4096];
  std::size_t got = 0;
  while (readSome(fd, buffer, sizeof buffer, std::chrono::steady_clock::now(), got) ==
         ReadOutcome::Complete) {
    out.append(buffer, got);
  }
  return out;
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

std::ostream& operator<<(std::ostream& out, const ChildExit& exit) {
  switch (exit.way) {
    case ChildExit::Way::Exited:
      return out << "exit code " << exit.value;
    case ChildExit::Way::Signalled:
      return out << "ended by signal " << exit.value;
    case ChildExit::Way::Killed:
      return out << "hung: still running at the limit, killed";
    case ChildExit::Way::Unknown:
      break;
  }
  return out << "status unknown";
}

std::optional<ChildProcess> ChildProcess::spawn(const std::vector<std::string>& argv,
                                                const ChildSetup& setup, std::string& error) {
  ignoreSigpipe();
  SpawnSetup spawnSetup;
  posix_spawn_file_actions_t* const actions = &spawnSetup.actions;
  if (setup.input >= 0) {
    posix_spawn_file_actions_adddup2(actions, setup.input, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addclose(actions, STDIN_FILENO);
  }
  if (setup.output >= 0) {
    posix_spawn_file_actions_adddup2(actions, setup.output, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addclose(actions, STDOUT_FILENO);
  }
  if (setup.quiet)
    posix_spawn_file_actions_addopen(actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // SIGPIPE back at its default, which an ignored disposition would not be across exec.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&spawnSetup.attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (setup.ownGroup) {
    posix_spawnattr_setpgroup(&spawnSetup.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&spawnSetup.attributes, flags);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  if (argv.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  pid_t pid = -1;
  const int result =
      posix_spawnp(&pid, args[0], actions, &spawnSetup.attributes, args.data(), environ);
  if (result != 0) {
    error = "cannot start " + argv[0] + ": " + std::strerror(result);
    return std::nullopt;
  }
  return ChildProcess(pid, setup.ownGroup);
}

ChildProcess ChildProcess::forkRunning(const ChildSetup& setup, const std::function<int()>& body) {
  ignoreSigpipe();
  std::fflush(nullptr);  // nothing buffered here is written twice
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (setup.ownGroup) setpgid(0, 0);
    // Close-on-exec does not apply without exec: the copies are closed by hand.
    for (const auto& [from, to] : {std::pair{setup.input, 0}, std::pair{setup.output, 1}}) {
      if (from >= 0) {
        dup2(from, to);
        if (from != to) ::close(from);
      } else {
        ::close(to);
      }
    }
    if (setup.quiet) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      ::close(null);
    }
    _exit(body());
  }
  return ChildProcess(pid, setup.ownGroup);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), ownGroup_(other.ownGroup_) {
  other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  kill();
  waitpid(pid_, nullptr, 0);
}

void ChildProcess::kill() { ::kill(ownGroup_ ? -pid_ : pid_, SIGKILL); }

ChildExit ChildProcess::wait(std::chrono::milliseconds limit, rusage* usage) {
  ChildExit result;
  if (pid_ <= 0) return result;
  const Deadline deadline = deadlineIn(limit);
  int status = 0;
  for (;;) {
    rusage ignored{};
    const pid_t done = wait4(pid_, &status, WNOHANG, usage != nullptr ? usage : &ignored);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      pid_ = -1;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill();
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      result.way = ChildExit::Way::Killed;
      return result;
    }
    std::this_thread::sleep_for(2ms);
  }
  pid_ = -1;
  if (WIFEXITED(status)) {
    result.way = ChildExit::Way::Exited;
    result.value = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.way = ChildExit::Way::Signalled;
    result.value = WTERMSIG(status);
  }
  return result;
}

std::optional<PipedChild> PipedChild::spawn(const std::vector<std::string>& argv, ChildSetup setup,
                                            std::string& error) {
  Pipe in = makePipe();
  Pipe out = makePipe();
  if (in.read.get() < 0 || out.read.get() < 0) {
    error = std::string("cannot create pipes: ") + std::strerror(errno);
    return std::nullopt;
  }
  setup.input = in.read.get();
  setup.output = out.write.get();
  std::optional<ChildProcess> process = ChildProcess::spawn(argv, setup, error);
  if (!process) return std::nullopt;
  // The child's ends now live in the child only, so its exit is seen here as end of input.
  return PipedChild(std::move(*process), std::move(in.write), std::move(out.read));
}

std::int64_t procStatusKb(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, key.size(), key) == 0) {
      return std::strtoll(line.c_str() + key.size(), nullptr, 10);
    }
  }
  return -1;
}
