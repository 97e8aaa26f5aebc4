// Fuzz target for decodeStateMessage. The input is one message body. What must hold besides the
// absence of crashes: a rejected body leaves the record exactly as it was; the same bytes always
// give the same outcome; an accepted record is well formed; and, since the decoder has no lexical
// rules of its own, an accepted body is one object that the plain reference scanner passes too,
// with nothing after it but whitespace. Whitespace around the object changes nothing, and any
// other byte after it rejects the message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "decode/state_message.h"
#include "fuzz_check.h"
#include "reference_scanner.h"

namespace {

struct Outcome {
  bool accepted = false;
  std::uint32_t kind = 0;
  std::uint8_t flags[3] = {};

  bool operator==(const Outcome&) const = default;
};

// Decodes into a record whose every byte is `fill`. Its bytes are read back as bytes, so that a
// flag left holding the fill is a finding rather than undefined behaviour of the harness.
Outcome decodeOver(std::string_view body, unsigned char fill) {
  StateMessage record;
  std::memset(&record, fill, sizeof record);
  Outcome outcome;
  outcome.accepted = decodeStateMessage(body, record);

  unsigned char bytes[sizeof record];
  std::memcpy(bytes, &record, sizeof record);
  if (!outcome.accepted) {
    for (const unsigned char byte : bytes) FUZZ_REQUIRE(byte == fill);
    return outcome;
  }
  std::memcpy(&outcome.kind, bytes + offsetof(StateMessage, kind), sizeof outcome.kind);
  outcome.flags[0] = bytes[offsetof(StateMessage, recording)];
  outcome.flags[1] = bytes[offsetof(StateMessage, targetTabActive)];
  outcome.flags[2] = bytes[offsetof(StateMessage, targetWindowFocused)];
  FUZZ_REQUIRE(outcome.kind == static_cast<std::uint32_t>(MessageKind::Update) ||
               outcome.kind == static_cast<std::uint32_t>(MessageKind::Hide));
  for (const std::uint8_t flag : outcome.flags) FUZZ_REQUIRE(flag == 0 || flag == 1);
  if (outcome.kind == static_cast<std::uint32_t>(MessageKind::Hide)) {
    for (const std::uint8_t flag : outcome.flags) FUZZ_REQUIRE(flag == 0);
  }
  return outcome;
}

// The body with bytes before and after it, in a block of exactly that size.
Outcome decodeWrapped(std::string_view before, std::string_view body, std::string_view after) {
  std::vector<char> bytes(before.begin(), before.end());
  bytes.insert(bytes.end(), body.begin(), body.end());
  bytes.insert(bytes.end(), after.begin(), after.end());
  return decodeOver(std::string_view(bytes.data(), bytes.size()), 0xA5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer hands each input over in a heap block of exactly its size.
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const Outcome first = decodeOver(body, 0xA5);
  FUZZ_REQUIRE(decodeOver(body, 0x5A) == first);
  if (!first.accepted) return 0;

  // The message's own object does not count against the nesting limit: its members' values
  // are skipped at depth 0, so the object itself sits at depth -1.
  std::size_t at = reference::skipSpace(body, 0);
  FUZZ_REQUIRE(at < body.size() && body[at] == '{');
  FUZZ_REQUIRE(reference::skipValue(body, at, -1));
  FUZZ_REQUIRE(reference::skipSpace(body, at) == body.size());

  FUZZ_REQUIRE(decodeWrapped("\x0B \t", body, "\r\n\x0C") == first);
  for (const std::string_view after : {std::string_view("x"), std::string_view("\0", 1),
                                       std::string_view("\xA0"), std::string_view("{}")}) {
    FUZZ_REQUIRE(!decodeWrapped("", body, after).accepted);
  }
  return 0;
}
