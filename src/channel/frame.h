// One frame on the wire, in both directions: a 32-bit little-endian byte count, then that
// many bytes of JSON text. Bodies above kMaxMessageBytes are refused both ways.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

inline constexpr std::uint32_t kMaxMessageBytes = 65536;

enum class ReadStatus : std::uint8_t {
  Ok = 0,          // a whole frame was read
  EndOfInput = 1,  // the input ended before the first length byte
  Failed = 2,      // a read error, or the input ended inside a length or a body
  TooLarge = 3,    // the length is above kMaxMessageBytes; the body is left unread
};

// Reads one frame into `body`. After Ok it holds exactly the body; after a short body it is
// empty; after any other outcome it is untouched.
ReadStatus readFrame(std::istream& in, std::string& body);

// Writes one frame and flushes it. False when `bytes` is above the limit (nothing written) or
// when the stream is not good afterwards; a failed stream stays failed.
bool writeFrame(std::ostream& out, std::string_view bytes);
