// The lines the client prints, one for each thing that crosses the channel:
//   -> {"type":"hide"}
//   <- 76 bytes {"type":"state",...}
//   == host exited with code 0
#pragma once

#include <string>
#include <string_view>

#include "support/child_process.h"

// Bytes as a terminal can show them: control bytes and DEL as \xNN, and a long text cut to its
// start and its length, so one large message does not bury the rest of the transcript.
std::string printable(std::string_view text);

std::string sentLine(std::string_view message);
std::string replyLine(std::string_view body);
std::string endLine(const ChildExit& end);
