// The frame as the browser writes it to a host and reads it back: a 32-bit little-endian byte
// count, then that many bytes of JSON text. The client keeps its own copy of these few lines
// rather than the host's, so that a fault in the host's framing shows up in the transcript
// instead of being shared by both ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The largest body the host accepts or sends.
inline constexpr std::uint32_t kMaxFrameBody = 65536;

// The 4 length bytes followed by the body.
std::string encodeFrame(std::string_view body);

// The body length announced by 4 length bytes, least significant byte first.
std::uint32_t decodeFrameLength(const unsigned char (&lengthBytes)[4]);
