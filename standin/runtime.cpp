// The C runtime's standard streams: their modes, as the host uses them to make its standard
// streams binary, and a stream the process was started without (standin/desktop.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "standin/desktop.h"
#include "standin/state.h"

using namespace standin::detail;

void standin::holdMissingStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held < 0 || held == fd) continue;
    dup3(held, fd, O_CLOEXEC);
    close(held);
  }
}

namespace {

// Before main, as the C runtime on Windows sets its standard streams up.
[[maybe_unused]] const bool kMissingStandardStreamsHeld = [] {
  standin::holdMissingStandardStreams();
  return true;
}();

}  // namespace

int _setmode(int fd, int mode) {
  auto [d, lock] = lockedDesktop();
  if (fd < 0 || (mode != _O_BINARY && mode != _O_TEXT)) {
    return -1;
  }
  if ((fd == 0 && d.faults.setModeStdin) || (fd == 1 && d.faults.setModeStdout)) {
    return -1;
  }
  if (fd == 1) {
    // On Windows a write to a pipe whose reader has gone fails; on Linux the signal would end
    // the process first. Ignoring it makes the write fail here too.
    std::signal(SIGPIPE, SIG_IGN);
  }
  auto [entry, inserted] = d.fileModes.try_emplace(fd, _O_TEXT);
  const int previous = entry->second;
  entry->second = mode;
  return previous;
}

int _fileno(std::FILE* stream) { return fileno(stream); }
