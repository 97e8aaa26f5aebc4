// Calls on a host's pipes with a deadline, for the programs that start a host as a browser does:
// what one call came to, and the end of an overlapped call that may still be pending.
#pragma once

#include <windows.h>

enum class Io { Done, Closed, TimedOut, Failed };

inline const char* describe(Io io) {
  switch (io) {
    case Io::Done:
      return "done";
    case Io::Closed:
      return "the pipe closed";
    case Io::TimedOut:
      return "timed out";
    case Io::Failed:
      return "failed";
  }
  return "?";
}

// The errors by which a pipe says its other end has gone.
inline bool isClosedError(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
         error == ERROR_NO_DATA || error == ERROR_HANDLE_EOF;
}

// Finishes an overlapped call on `pipe` that returned `started`, within `milliseconds`; a call
// still pending then is cancelled, and its completion waited for, so that the buffer is free
// again on return.
inline Io finishOverlapped(HANDLE pipe, OVERLAPPED& call, BOOL started, DWORD milliseconds,
                           DWORD& bytes) {
  if (!started) {
    const DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return Io::Done;
    if (isClosedError(error)) return Io::Closed;
    if (error != ERROR_IO_PENDING) return Io::Failed;
    if (WaitForSingleObject(call.hEvent, milliseconds) != WAIT_OBJECT_0) {
      CancelIo(pipe);
      GetOverlappedResult(pipe, &call, &bytes, TRUE);
      return Io::TimedOut;
    }
  }
  if (!GetOverlappedResult(pipe, &call, &bytes, FALSE)) {
    return isClosedError(GetLastError()) ? Io::Closed : Io::Failed;
  }
  return Io::Done;
}
