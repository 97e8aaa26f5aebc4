#include "frame_client/frame_codec.h"

std::string encodeFrame(std::string_view body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string frame;
  frame.reserve(4 + body.size());
  for (int shift = 0; shift < 32; shift += 8) {
    frame.push_back(static_cast<char>((size >> shift) & 0xFFu));
  }
  frame.append(body);
  return frame;
}

std::uint32_t decodeFrameLength(const unsigned char (&lengthBytes)[4]) {
  return static_cast<std::uint32_t>(lengthBytes[0]) |
         static_cast<std::uint32_t>(lengthBytes[1]) << 8 |
         static_cast<std::uint32_t>(lengthBytes[2]) << 16 |
         static_cast<std::uint32_t>(lengthBytes[3]) << 24;
}
