#include "main/launching_browser.h"

DWORD launchingBrowserProcessId() {
  // Standard input belongs to the process: it is not ours to close.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return 0;

  DWORD flags = 0;
  if (!GetNamedPipeInfo(input, &flags, nullptr, nullptr, nullptr)) return 0;
  // At the server end the process that made the pipe handed it over, or made it only to feed
  // the host (an anonymous pipe's read end is a server end): whoever that is, it is not known
  // to be a browser.
  if ((flags & PIPE_SERVER_END) != 0) return 0;

  ULONG serverProcessId = 0;
  if (!GetNamedPipeServerProcessId(input, &serverProcessId)) return 0;
  return serverProcessId;
}
