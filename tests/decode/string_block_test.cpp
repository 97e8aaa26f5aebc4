// The string scan looks at sixteen bytes at a time and finishes a run near the end of the body
// with one load of exactly its last sixteen bytes. These tables pin both edges: the byte that
// stops a run at every offset within two blocks, and a string that ends at every distance from
// the end of a body held in a heap block of exactly its size, so a read past it is reported
// under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "decode/json_scanner.h"
#include "decode/state_message.h"
#include "test_bytes.h"

namespace {

using novra_test::ExactBytes;
using novra_test::printable;

// Every byte that ends a plain run, with what readString then does.
struct Stop {
  std::string bytes;  // what stands at the stop
  bool ok;            // readString's result for "<plain run><bytes>..." closed by a quotation mark
  std::string decoded;  // what the stop contributes to the decoded bytes when ok
};

std::vector<Stop> stops() {
  return {
      {"\"", true, ""},     {"\\n", true, "\n"}, {"\\u00e9", true, "?"},
      {"\\\"", true, "\""}, {"\\x", false, ""},  {std::string(1, '\0'), false, ""},
      {"\t", false, ""},    {"\n", false, ""},   {"\x1F", false, ""},
  };
}

// A plain byte of every kind that must not stop a run: 0x20, 0x7F, high bytes, letters.
char plainByte(std::size_t i) {
  static const char kPlain[] = {' ', 'a', '\x7F', '\x80', '\xC3', '\xFF', '/', '!'};
  return kPlain[i % sizeof kPlain];
}

// Pieces joined by appending: GCC 12 for mingw-w64 warns falsely (-Wrestrict) about chains of
// operator+ on strings.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

std::string plainRun(std::size_t count) {
  std::string run;
  for (std::size_t i = 0; i < count; ++i) run += plainByte(i);
  return run;
}

TEST(StringBlocks, StopByteAtEveryOffsetOfTwoBlocks) {
  for (const Stop& stop : stops()) {
    for (std::size_t offset = 0; offset < 32; ++offset) {
      const std::string run = plainRun(offset);
      // The closing quotation mark, then enough bytes that the stop is never in the tail.
      const std::string text =
          joined({"\"", run, stop.bytes, stop.bytes == "\"" ? "" : "\"", std::string(40, 'z')});
      const ExactBytes bytes(text);
      JsonCursor cursor{bytes.view(), 0};
      std::string out = "before";
      const bool ok = readString(cursor, out);
      ASSERT_EQ(ok, stop.ok) << printable(text) << " offset " << offset;
      if (!ok) continue;
      const bool closedAtStop = stop.bytes == "\"";
      EXPECT_EQ(cursor.pos, 1 + run.size() + stop.bytes.size() + (closedAtStop ? 0 : 1))
          << printable(text);
      EXPECT_EQ(out, run + stop.decoded) << printable(text);

      JsonCursor shortCursor{bytes.view(), 0};
      ShortString shortOut;
      ASSERT_TRUE(readString(shortCursor, shortOut)) << printable(text);
      EXPECT_EQ(shortCursor.pos, cursor.pos) << printable(text);
      EXPECT_EQ(shortOut.size(), out.size()) << printable(text);
      if (out.size() <= ShortString::kCapacity) {
        EXPECT_EQ(shortOut.view(), out) << printable(text);
      }

      JsonCursor skipCursor{bytes.view(), 0};
      ASSERT_TRUE(skipValue(skipCursor, 0)) << printable(text);
      EXPECT_EQ(skipCursor.pos, cursor.pos) << printable(text);
    }
  }
}

// A string whose closing mark, or the place where it breaks off, lies at every distance from
// the end of the body, for bodies shorter and longer than one block.
TEST(StringBlocks, StringEndingAtEveryDistanceFromTheEndOfTheBody) {
  for (std::size_t length = 0; length < 48; ++length) {
    for (std::size_t after = 0; after < 20; ++after) {
      const std::string text = joined({"\"", plainRun(length), "\"", std::string(after, ' ')});
      const ExactBytes bytes(text);
      JsonCursor cursor{bytes.view(), 0};
      std::string out;
      ASSERT_TRUE(readString(cursor, out)) << printable(text);
      EXPECT_EQ(cursor.pos, length + 2);
      EXPECT_EQ(out, plainRun(length));

      JsonCursor shortCursor{bytes.view(), 0};
      ShortString shortOut;
      ASSERT_TRUE(readString(shortCursor, shortOut)) << printable(text);
      EXPECT_EQ(shortCursor.pos, length + 2);
      EXPECT_EQ(shortOut.size(), length);

      JsonCursor skipCursor{bytes.view(), 0};
      ASSERT_TRUE(skipValue(skipCursor, 0)) << printable(text);
      EXPECT_EQ(skipCursor.pos, length + 2);
    }
    // The body ends inside the string: plain bytes up to the last one, or a lone backslash.
    for (std::string_view tail : {"", "\\", "\\u00e"}) {
      const std::string text = joined({"\"", plainRun(length), tail});
      const ExactBytes bytes(text);
      JsonCursor cursor{bytes.view(), 0};
      std::string out;
      EXPECT_FALSE(readString(cursor, out)) << printable(text);
      JsonCursor shortCursor{bytes.view(), 0};
      ShortString shortOut;
      EXPECT_FALSE(readString(shortCursor, shortOut)) << printable(text);
      JsonCursor skipCursor{bytes.view(), 0};
      EXPECT_FALSE(skipValue(skipCursor, 0)) << printable(text);
    }
  }
}

// A stop byte in the last sixteen bytes of the body, where the scan loads exactly those.
TEST(StringBlocks, StopByteInTheLastBlockOfTheBody) {
  for (std::size_t length = 0; length < 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text = joined({"\"", plainRun(length), "\""});
      text[1 + at] = '\x01';  // a raw control byte refuses the string
      const ExactBytes bytes(text);
      JsonCursor cursor{bytes.view(), 0};
      std::string out;
      EXPECT_FALSE(readString(cursor, out)) << printable(text);
      EXPECT_EQ(out, plainRun(at)) << printable(text);
      JsonCursor skipCursor{bytes.view(), 0};
      EXPECT_FALSE(skipValue(skipCursor, 0)) << printable(text);
    }
  }
}

// Keys longer than a ShortString holds, with and without escapes, are other keys.
TEST(StringBlocks, LongAndEscapedKeysAreOtherKeys) {
  const std::string longKey(40, 'k');
  const std::string body = "{\"type\":\"hide\",\"" + longKey + "\":1,\"a\\n" + longKey + "\":2}";
  const ExactBytes bytes(body);
  StateMessage message{MessageKind::Update, true, true, true};
  ASSERT_TRUE(decodeStateMessage(bytes.view(), message));
  EXPECT_EQ(message.kind, MessageKind::Hide);

  const std::string escapedType = R"({"typ\u0065":"hide"})";
  const ExactBytes escaped(escapedType);
  EXPECT_FALSE(decodeStateMessage(escaped.view(), message));
}

}  // namespace
