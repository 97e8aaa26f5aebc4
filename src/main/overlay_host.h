// The program's entry: sets up the streams and the indicator window, runs the reader thread
// and the message loop, and returns the exit code.
#pragma once

// 0 after an orderly shutdown, 1 when start-up fails. The arguments (the browser passes its
// own) are ignored.
int runOverlayHost(int argc, char** argv);
