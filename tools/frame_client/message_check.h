// What the client refuses to send. The browser only ever sends JSON, so a text that is not one
// JSON value would test nothing the browser can do; a body over the limit ends the host's channel,
// which is worth knowing before it happens rather than after.
#pragma once

#include <string_view>

enum class MessageProblem {
  None,
  NotJson,   // not exactly one JSON value, with only whitespace around it
  TooLarge,  // more bytes than kMaxFrameBody
};

MessageProblem checkMessage(std::string_view text);

// What is wrong, as the end of a sentence that names the message: "line 7 is not one JSON value".
std::string_view describeProblem(MessageProblem problem);
