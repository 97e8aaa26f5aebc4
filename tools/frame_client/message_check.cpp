#include "frame_client/message_check.h"

#include "decode/json_scanner.h"
#include "support/frames.h"

MessageProblem checkMessage(std::string_view text) {
  if (text.size() > kMaxFrameBody) return MessageProblem::TooLarge;
  // The host's own scanner judges the text, so "JSON" here means what the host can read.
  JsonCursor cursor{text, 0};
  if (!skipValue(cursor, 0)) return MessageProblem::NotJson;
  if (skipWhitespace(cursor)) return MessageProblem::NotJson;
  return MessageProblem::None;
}

std::string_view describeProblem(MessageProblem problem) {
  switch (problem) {
    case MessageProblem::None:
      return "is a JSON message";
    case MessageProblem::NotJson:
      return "is not one JSON value";
    case MessageProblem::TooLarge:
      return "is over the 65536-byte limit";
  }
  return "";
}
