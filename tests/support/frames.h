// Frames as the browser writes them to a host and reads them back: a 32-bit little-endian byte
// count, then that many bytes of JSON text. This is the tests', tools' and benchmarks' own copy,
// kept apart from the host's (src/channel/frame.cpp) so that a fault in the host's framing shows
// up as a failure instead of being shared by both ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The largest body a host accepts or sends.
inline constexpr std::uint32_t kMaxFrameBody = 65536;

// The 4 length bytes for a body of `count` bytes, least significant first.
inline std::string lengthPrefix(std::uint32_t count) {
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((count >> (8 * i)) & 0xFFu);
  return bytes;
}

// The 4 length bytes followed by the body.
inline std::string encodeFrame(std::string_view body) {
  return lengthPrefix(static_cast<std::uint32_t>(body.size())).append(body);
}

// The body length announced by the 4 length bytes at `lengthBytes`: unsigned, never a sign.
inline std::uint32_t decodeFrameLength(const unsigned char* lengthBytes) {
  std::uint32_t count = 0;
  for (std::size_t i = 4; i-- > 0;) count = count << 8 | lengthBytes[i];
  return count;
}
inline std::uint32_t decodeFrameLength(const char* lengthBytes) {
  return decodeFrameLength(reinterpret_cast<const unsigned char*>(lengthBytes));
}
