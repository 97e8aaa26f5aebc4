// The whole body of the reader thread: every frame read whole becomes one call to the
// indicator window and one reply frame, in order; the end of the channel is posted once.
#pragma once

#include <istream>
#include <ostream>

#include "platform/win32.h"

// Reads the process's standard input and answers on its standard output. `channelKey` goes in
// wParam of every private message (see host_messages.h).
void readerLoop(HWND window, WPARAM channelKey);

// The same loop over the given streams; the process's own streams are the only ones the
// product passes, tests pass others.
void readerLoop(HWND window, WPARAM channelKey, std::istream& in, std::ostream& out);
