// One run of the client: start the host, send the messages one at a time, print each reply as
// it comes, then close the host's input as the browser does on disconnect and report the end.
#pragma once

#include <istream>
#include <ostream>

#include "frame_client/client_options.h"

// The client's exit status.
inline constexpr int kSessionClean = 0;    // every message answered; the host exited with 0
inline constexpr int kSessionFaulty = 1;   // a message refused, a reply missing, or a bad end
inline constexpr int kSessionRefused = 2;  // nothing started: a command-line message was refused

// `lines` is read only when the options carry no messages. The transcript goes to `out`,
// errors about the client's own input to `err`.
int runSession(const ClientOptions& options, std::istream& lines, std::ostream& out,
               std::ostream& err);
