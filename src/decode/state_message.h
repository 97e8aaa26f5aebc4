// The one inbound message the extension sends: an object whose "type" is "update" (with the
// recording's three flags) or "hide". Decoding is strict; a body that deviates in any way is
// rejected as a whole, and the caller answers it with "ok" false.
#pragma once

#include <cstdint>
#include <string_view>

enum class MessageKind : std::uint32_t { Update = 0, Hide = 1 };

// For Hide the three flags are false.
struct StateMessage {
  MessageKind kind;
  bool recording;
  bool targetTabActive;
  bool targetWindowFocused;
};

// True when body is a valid state message; out then holds it, all four fields written. On false
// out is left exactly as it was. body needs no terminating byte and is not kept.
bool decodeStateMessage(std::string_view body, StateMessage& out);
