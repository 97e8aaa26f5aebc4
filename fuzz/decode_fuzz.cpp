// Fuzz target for decodeStateMessage. The input is one message body. What must hold besides the
// absence of crashes: the outcome is the one the plain reference decoder reaches, accepted or
// rejected, and for an accepted body the kind and all three flags; a rejected body leaves the
// record exactly as it was; the same bytes always give the same outcome; an accepted record is
// well formed. Whitespace around the object changes nothing, and any other byte after it rejects
// the message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "decode/state_message.h"
#include "fuzz_check.h"
#include "reference_decoder.h"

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
  const reference::Decoded expected = reference::decodeMessage(body);

  FUZZ_REQUIRE(first.accepted == expected.accepted);
  if (!first.accepted) return 0;
  FUZZ_REQUIRE(first.kind == expected.kind);
  FUZZ_REQUIRE(first.flags[0] == expected.recording);
  FUZZ_REQUIRE(first.flags[1] == expected.targetTabActive);
  FUZZ_REQUIRE(first.flags[2] == expected.targetWindowFocused);

  FUZZ_REQUIRE(decodeWrapped("\x0B \t", body, "\r\n\x0C") == first);
  for (const std::string_view after : {std::string_view("x"), std::string_view("\0", 1),
                                       std::string_view("\xA0"), std::string_view("{}")}) {
    FUZZ_REQUIRE(!decodeWrapped("", body, after).accepted);
  }
  return 0;
}
