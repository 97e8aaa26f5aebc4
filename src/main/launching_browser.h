// Which process started the host. A browser makes the two named pipes of the channel itself and
// keeps their server ends; the host gets the client ends (cmd.exe, which the browser runs in
// between, opens them for it). So the process at the server end of standard input is the
// browser.
#pragma once

#include "platform/win32.h"

// The id of the process at the server end of standard input when standard input is a named
// pipe's client end; 0 when it is no pipe, or a pipe's server end (as the read end of an
// anonymous pipe is, when a script or a test starts the host), or when either query fails.
// Start-up asks before the reader thread starts: a pipe opened for synchronous I/O serialises
// every call on it, so a query behind the reader's pending read would wait for the next frame.
DWORD launchingBrowserProcessId();
