#include "frame_client/message_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CheckCase {
  const char* name;
  std::string text;
  MessageProblem problem;
};

// `{"pad":"..."}` padded to exactly `size` bytes.
std::string paddedObject(std::size_t size) {
  const std::string frame = "{\"pad\":\"\"}";
  return "{\"pad\":\"" + std::string(size - frame.size(), 'x') + "\"}";
}

TEST(CheckMessage, AcceptsOneJsonValueAndRefusesTheRest) {
  const CheckCase cases[] = {
      {"hide", R"({"type":"hide"})", MessageProblem::None},
      {"whitespace around", " \t{\"type\":\"hide\"}\r\n", MessageProblem::None},
      {"a bare value", "42", MessageProblem::None},
      {"empty", "", MessageProblem::NotJson},
      {"whitespace only", "  \t", MessageProblem::NotJson},
      {"cut short", R"({"type":)", MessageProblem::NotJson},
      {"two values", "{}{}", MessageProblem::NotJson},
      {"trailing word", "{} x", MessageProblem::NotJson},
      {"single quotes", "{'type':'hide'}", MessageProblem::NotJson},
      {"trailing comma", R"({"type":"hide",})", MessageProblem::NotJson},
      {"exactly the limit", paddedObject(65536), MessageProblem::None},
      {"one byte over", paddedObject(65537), MessageProblem::TooLarge},
      {"over the limit and not JSON", std::string(70000, '{'), MessageProblem::TooLarge},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkMessage(c.text), c.problem);
  }
}

}  // namespace
