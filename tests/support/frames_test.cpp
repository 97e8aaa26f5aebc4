#include "support/frames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LengthCase {
  std::uint32_t length;
  unsigned char bytes[4];
};

// The byte order the host reads: least significant first, never a sign.
constexpr LengthCase kLengths[] = {
    {0, {0x00, 0x00, 0x00, 0x00}},          {76, {0x4C, 0x00, 0x00, 0x00}},
    {65536, {0x00, 0x00, 0x01, 0x00}},      {65537, {0x01, 0x00, 0x01, 0x00}},
    {0x01020304, {0x04, 0x03, 0x02, 0x01}}, {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
};

TEST(FrameLength, DecodesLittleEndianUnsigned) {
  for (const LengthCase& c : kLengths) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(decodeFrameLength(c.bytes), c.length);
  }
}

TEST(EncodeFrame, PutsTheLengthBytesBeforeTheBody) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{76}, std::size_t{65536}}) {
    SCOPED_TRACE(size);
    const std::string body(size, 'x');
    const std::string frame = encodeFrame(body);
    ASSERT_EQ(frame.size(), size + 4);
    unsigned char lengthBytes[4];
    for (std::size_t i = 0; i < 4; ++i) lengthBytes[i] = static_cast<unsigned char>(frame[i]);
    EXPECT_EQ(decodeFrameLength(lengthBytes), size);
    EXPECT_EQ(frame.substr(4), body);
  }
  EXPECT_EQ(encodeFrame("{}"), std::string("\x02\x00\x00\x00{}", 6));
}

TEST(EncodeFrame, KeepsEveryByteOfTheBody) {
  const std::string body("\0\r\n\x1a\xff", 5);
  EXPECT_EQ(encodeFrame(body), std::string("\x05\x00\x00\x00", 4) + body);
}

}  // namespace
