// The C runtime's stream modes, as the host uses them to make its standard streams binary.
#include <csignal>

#include "standin/state.h"

using namespace standin::detail;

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
