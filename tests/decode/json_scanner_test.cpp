#include "decode/json_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "test_bytes.h"

namespace {

using novra_test::ExactBytes;
using novra_test::printable;

// A count of zero gives an empty string, which nestedObjects relies on for a single object.
std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// `count` objects, each the only member value of the one around it; the innermost is empty.
std::string nestedObjects(int count) {
  // For 3 this gives {"k":{"k":{}}}: two opening pieces, the empty object, two closing braces.
  return repeated("{\"k\":", count - 1) + "{}" + repeated("}", count - 1);
}

// Arrays and objects alternating, `count` deep, around `inner` (empty when inner is empty).
std::string mixedNesting(int count, std::string_view inner) {
  // The outermost level is an array. Two levels around "1" give [{"k":1}], and two around nothing
  // give [{}].
  std::string open;
  std::string close;
  for (int i = 0; i < count; ++i) {
    const bool array = i % 2 == 0;
    const bool innermost = i == count - 1;
    if (array) {
      open += "[";
    } else {
      // An object needs a key as soon as it holds something; the innermost one with no inner text
      // must stay a bare brace to be valid.
      open += innermost && inner.empty() ? "{" : "{\"k\":";
    }
    close += array ? ']' : '}';
  }
  // Closers were collected from the outside in, but the innermost must come first.
  std::reverse(close.begin(), close.end());
  return open + std::string(inner) + close;
}

struct SkipCase {
  std::string text;
  bool ok;
  // Not compared after a refusal, so the 0 in refused entries is a filler.
  std::uint64_t pos;  // where pos stands after a successful skip
};

// Stands for the size of the case's own text, which saves counting long or generated ones; no text
// here could reach this length.
constexpr std::uint64_t kEnd = std::numeric_limits<std::uint64_t>::max();  // the whole text

// A skip ends at the first complete value and does not judge what follows: "truex" succeeds at 4
// and "01" at 1. Inside a container the leftover does matter, so "[truex]" and "[01]" are refused
// for want of a comma or bracket.
std::vector<SkipCase> skipCases() {
  // In the nesting cases a scalar takes up a level like a container: 17 bare brackets pass, 16
  // around a number pass, 17 around a number do not. The 100000 brackets must be refused at the
  // limit, not followed down. Literals such as "\x0B" "1" are split because a hex escape would
  // otherwise swallow the digit.
  return {
      {"", false, 0},
      {" \t\n\x0B\x0C\r", false, 0},
      {"true", true, 4},
      {"false", true, 5},
      {"null", true, 4},
      {"tru", false, 0},
      {"fals", false, 0},
      {"nul", false, 0},
      {"truex", true, 4},
      {"nullnull", true, 4},
      {"TRUE", false, 0},
      {"[truex]", false, 0},
      // numbers
      {"0", true, kEnd},
      {"-0", true, kEnd},
      {"12", true, kEnd},
      {"1.5", true, kEnd},
      {"0e1", true, kEnd},
      {"1E5", true, kEnd},
      {"1e+5", true, kEnd},
      {"1e-5", true, kEnd},
      {"-12.034E-0089", true, kEnd},
      {"123456789012345678901234567890e999999999999", true, kEnd},
      {"-", false, 0},
      {"-a", false, 0},
      {"--1", false, 0},
      {"+1", false, 0},
      {".5", false, 0},
      {"1.", false, 0},
      {"1.x", false, 0},
      {"0.e1", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1e-x", false, 0},
      {"1.5e", false, 0},
      {"01", true, 1},
      {"-01", true, 2},
      {"[01]", false, 0},
      {"1e5.5", true, 3},
      {"12 ", true, 2},
      {"12,", true, 2},
      {"\t\n\x0B\x0C\r 7", true, 7},
      // strings
      {"\"\"", true, 2},
      {"\"", false, 0},
      {"\"abc", false, 0},
      {"\"abc\\\"", false, 0},
      {"\"abc\"def", true, 5},
      {"\"\\u00e9\"", true, 8},
      {"\"\\uABcd\"", true, 8},
      {"\"\\u00e9F\"", true, 9},
      {"\"\\u123\"", false, 0},
      {"\"\\u12\"", false, 0},
      {"\"\\u0041", false, 0},
      {"\"\\uZ123\"", false, 0},
      {"\"\\u12G4\"", false, 0},
      {"\"\\ud83d\\ude00\"", true, 14},
      {"\"\\x\"", false, 0},
      {"\"\\U0041\"", false, 0},
      {"\"\\'\"", false, 0},
      {"\"\\0\"", false, 0},
      {"\"\\\xC3\xA9\"", false, 0},
      {"\"\\/\"", true, 4},
      {"\"\x7F\"", true, 3},
      {"\"\xC3\xA9\"", true, 4},
      {"\"\xFF\x80\"", true, 4},
      {"\"\x1F\"", false, 0},
      {"\"a\tb\"", false, 0},
      {"\"a\nb\"", false, 0},
      {"\"a\rb\"", false, 0},
      {std::string("\"a\0b\"", 5), false, 0},
      {"\"\\", false, 0},
      // arrays and objects
      {"[]", true, 2},
      {"[ ]", true, 3},
      {"{}", true, 2},
      {"{ }", true, 3},
      {"[", false, 0},
      {"{", false, 0},
      {"[ ", false, 0},
      {"{ ", false, 0},
      {"[1,2]", true, 5},
      {"[1,]", false, 0},
      {"[,1]", false, 0},
      {"[1 2]", false, 0},
      {"[1,2", false, 0},
      {"[1}", false, 0},
      {"[\"a\",[{}],{\"b\":[null]}]x", true, 23},
      {"{\"a\":1,}", false, 0},
      {"{,\"a\":1}", false, 0},
      {"{1:2}", false, 0},
      {"{a:2}", false, 0},
      {"{\"a\"}", false, 0},
      {"{\"a\":}", false, 0},
      {"{\"a\" 1}", false, 0},
      {"{\"a\":1 \"b\":2}", false, 0},
      {"{\"a\":1]", false, 0},
      {"{\"a\":1", false, 0},
      {"{ \"a\" : [ ] , \"b\" :\t1 }", true, kEnd},
      {"{\"a\":1,\"a\":2}", true, 13},
      {"{\"a\":1}[]", true, 7},
      {"{\"a\\u0041\\n\":\"\\t\"}", true, kEnd},
      // whitespace bytes
      {"\x0B"
       "1",
       true, 2},
      {"\x0C[\x0B]", true, 4},
      {"\x85"
       "1",
       false, 0},
      {"\xA0"
       "1",
       false, 0},
      // nesting
      {repeated("[", 17) + repeated("]", 17), true, 34},
      {repeated("[", 18) + repeated("]", 18), false, 0},
      {repeated("[", 16) + "1" + repeated("]", 16), true, 33},
      {repeated("[", 17) + "1" + repeated("]", 17), false, 0},
      {nestedObjects(17), true, kEnd},
      {nestedObjects(18), false, 0},
      {mixedNesting(17, ""), true, kEnd},
      {mixedNesting(18, ""), false, 0},
      {mixedNesting(16, "1"), true, kEnd},
      {mixedNesting(17, "1"), false, 0},
      {repeated("[", 100000), false, 0},
  };
}

TEST(SkipValue, EdgeCasesFromTheStartOfTheText) {
  for (const SkipCase& c : skipCases()) {
    SCOPED_TRACE(printable(c.text));
    ExactBytes body(c.text);
    JsonCursor cursor{body.view(), 0};
    ASSERT_EQ(skipValue(cursor, 0), c.ok);
    if (c.ok) {
      EXPECT_EQ(cursor.pos, c.pos == kEnd ? c.text.size() : c.pos);
    } else {
      // After a refusal the position may be anywhere within the text, but not beyond it.
      EXPECT_LE(cursor.pos, c.text.size());
    }
  }
}

TEST(SkipValue, StartsAtPosAndSkipsLeadingWhitespace) {
  const std::string text = "[1, \"a\" ,\t{}]";
  // Position 3 is the space before "a", whose closing mark is at 6, so the skip ends at 7.
  // Position 9 is the tab before {}, which ends at 12. The separators are left to the caller.
  JsonCursor cursor{text, 3};
  ASSERT_TRUE(skipValue(cursor, 0));
  EXPECT_EQ(cursor.pos, 7u);
  cursor.pos = 9;
  ASSERT_TRUE(skipValue(cursor, 0));
  EXPECT_EQ(cursor.pos, 12u);
}

TEST(SkipValue, RefusesAtTheDepthLimitWithoutReading) {
  const std::vector<std::string> texts = {"1", " 1", "[]", "\"x\"", "", "true"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(printable(text));
    JsonCursor cursor{text, 0};
    EXPECT_FALSE(skipValue(cursor, kMaxJsonDepth));
    // The depth is checked before whitespace is skipped, so even " 1" leaves the position at 0.
    EXPECT_EQ(cursor.pos, 0u);
  }
}

TEST(SkipValue, OneBelowTheLimitTakesOnlyAnEmptyContainer) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The value itself sits at the last permitted depth. Anything inside it would be one deeper, at
  // kMaxJsonDepth, and is refused there.
  const Case cases[] = {
      {"1", true}, {"[]", true}, {"{}", true}, {"[1]", false}, {"{\"a\":1}", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonCursor cursor{c.text, 0};
    EXPECT_EQ(skipValue(cursor, kMaxJsonDepth - 1), c.ok);
  }
}

TEST(SkipValue, RefusesADepthAboveTheLimit) {
  const std::string text = "[[1]]";
  // The limit must catch any depth at or above it, not just the exact value. With the largest
  // 32-bit integer, adding one before checking would overflow.
  for (std::int32_t depth : {kMaxJsonDepth + 1, std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(depth);
    JsonCursor cursor{text, 0};
    EXPECT_FALSE(skipValue(cursor, depth));
    EXPECT_EQ(cursor.pos, 0u);
  }
}

// Whatever the cut, a composite value never completes before its last byte, and nothing past
// the byte count is read: the views here stop short inside the full text.
TEST(SkipValue, RefusesEveryProperPrefixOfACompositeValue) {
  // It has to be composite: a bare number such as 12 has the prefix 1, which is a complete value.
  const std::string text =
      "{\"a\":[1,-2.5e+3,true,false,null,\"x\\u0041\\n\xC3\xA9\"],\"b\":{},\"c\":[[]],\"d\":0}";
  // Shows first that the full text is accepted, so that a refusal below can be put down to the
  // cut.
  JsonCursor whole{text, 0};
  ASSERT_TRUE(skipValue(whole, 0));
  ASSERT_EQ(whole.pos, text.size());
  for (std::size_t length = 0; length < text.size(); ++length) {
    SCOPED_TRACE(printable(text.substr(0, length)));
    JsonCursor cut{std::string_view(text).substr(0, length), 0};
    EXPECT_FALSE(skipValue(cut, 0));
    // The first view has the rest of the valid text right behind it; this one is built from the
    // prefix alone.
    ExactBytes exact(text.substr(0, length));
    JsonCursor exactCut{exact.view(), 0};
    EXPECT_FALSE(skipValue(exactCut, 0));
  }
}

struct StringCase {
  std::string text;
  std::string decoded;
};

TEST(ReadString, DecodesEscapesAndPassesHighBytes) {
  const StringCase cases[] = {
      {"\"\"", ""},
      {"\"plain text\"", "plain text"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"\"\\u0041\"", "?"},
      {"\"a\\u00e9b\"", "a?b"},
      {"\"\\ud83d\\ude00\"", "??"},
      {"\"\\u12345\"", "?5"},
      {"\"\x7F\"", "\x7F"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {"\"\x80\xFF\xC3\"", "\x80\xFF\xC3"},
      {" \t\x0B\x0C\r\n\"x\"", "x"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(printable(c.text));
    ExactBytes body(c.text);
    JsonCursor cursor{body.view(), 0};
    // Filled beforehand to show that readString replaces the contents and does not append to them.
    std::string out = "left over from before";
    ASSERT_TRUE(readString(cursor, out));
    EXPECT_EQ(out, c.decoded);
    EXPECT_EQ(cursor.pos, c.text.size());
  }
}

TEST(ReadString, UnicodeEscapeTakesExactlyTheHexDigits) {
  const std::string_view hex = "0123456789abcdefABCDEF";
  for (unsigned value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool isHex = hex.find(byte) != std::string_view::npos;
    for (std::size_t place = 0; place < 4; ++place) {
      SCOPED_TRACE("byte " + std::to_string(value) + " as hex digit " + std::to_string(place));
      std::string text = "\"\\u0000\"";
      // The quote, backslash and u occupy 0 to 2, so the four digits are at 3 to 6. The other
      // three stay '0', which makes this byte alone decide the result.
      text[3 + place] = byte;
      JsonCursor cursor{text, 0};
      std::string out;
      ASSERT_EQ(readString(cursor, out), isHex);
      if (isHex) {
        EXPECT_EQ(out, "?");
      }
    }
  }
}

TEST(ReadString, StopsJustPastTheClosingMark) {
  const std::string text = "\"ab\" : \"c\"";
  JsonCursor cursor{text, 0};
  std::string out;
  ASSERT_TRUE(readString(cursor, out));
  // Just past the closing mark, with the space and colon unread, so a caller can go on to look for
  // the colon.
  EXPECT_EQ(cursor.pos, 4u);
  EXPECT_EQ(out, "ab");
}

TEST(ReadString, RefusesWhatIsNotAString) {
  // 0xA0 is not skipped as whitespace, and the last text ends between a backslash and the
  // character it should escape.
  const std::string texts[] = {"", "   ", "1", "x\"a\"", "'a'", "\xA0\"a\"", "\"a", "\"a\\"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(printable(text));
    JsonCursor cursor{text, 0};
    std::string out;
    EXPECT_FALSE(readString(cursor, out));
  }
}

// Plain runs are passed over several bytes at a time. A stop byte at any offset inside a long
// run, and every one of the 256 byte values, must still be seen exactly where it stands.
TEST(ReadString, EveryByteValueAtEveryOffsetOfALongRun) {
  for (unsigned value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    for (std::size_t offset = 0; offset < 24; ++offset) {
      std::string contents(40, 'a');
      // Puts a byte with its top bit set at every third place, so the run mixes ASCII and high
      // bytes. The tested byte is written afterwards, or this fill would overwrite it at offsets
      // 0, 3, 6 and so on.
      for (std::size_t i = 0; i < contents.size(); i += 3) contents[i] = '\xE2';
      contents[offset] = byte;
      const std::string text = "\"" + contents + "\"";
      SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(offset));

      ExactBytes body(text);
      JsonCursor cursor{body.view(), 0};
      std::string out;
      const bool ok = readString(cursor, out);
      // Raw control characters are refused inside a string, NUL included; 0x7F is not among them
      // and passes.
      if (value < 0x20) {
        EXPECT_FALSE(ok);
      } else if (byte == '\\') {
        // followed by 'a' or 0xE2, neither of which is an escape
        EXPECT_FALSE(ok);
      } else if (byte == '"') {
        ASSERT_TRUE(ok);
        EXPECT_EQ(out, contents.substr(0, offset));
        // The tested quote closes the string early: opening mark, offset bytes, closing mark. At
        // offset 5 the position is 7, and the remaining contents are not read.
        EXPECT_EQ(cursor.pos, offset + 2);
      } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(out, contents);
        EXPECT_EQ(cursor.pos, text.size());
      }
      // Skipping a string and reading it must agree on what is valid and where it ends, or a
      // skipped member would leave the cursor in a different place from a read one.
      JsonCursor skipped{body.view(), 0};
      EXPECT_EQ(skipValue(skipped, 0), ok);
      if (ok) {
        EXPECT_EQ(skipped.pos, cursor.pos);
      }
    }
  }
}

TEST(ReadString, EscapeAtEveryOffsetOfALongRun) {
  for (std::size_t offset = 0; offset < 24; ++offset) {
    SCOPED_TRACE(offset);
    const std::string before(offset, '\xC3');
    const std::string after(20, 'z');
    const std::string text = "\"" + before + "\\n" + after + "\\u0000" + after + "\"";
    ExactBytes body(text);
    JsonCursor cursor{body.view(), 0};
    std::string out;
    ASSERT_TRUE(readString(cursor, out));
    EXPECT_EQ(out, before + "\n" + after + "?" + after);
    EXPECT_EQ(cursor.pos, text.size());
  }
}

TEST(ReadString, UnterminatedLongRunIsRefusedAtEveryLength) {
  for (std::size_t length = 0; length < 40; ++length) {
    SCOPED_TRACE(length);
    // One byte longer than the run, because the first is then overwritten by the opening mark.
    // Length 0 is a lone quote.
    std::string text(length + 1, '\xA9');
    text[0] = '"';
    ExactBytes body(text);
    JsonCursor cursor{body.view(), 0};
    std::string out;
    EXPECT_FALSE(readString(cursor, out));
    EXPECT_LE(cursor.pos, body.view().size());
  }
}

struct LiteralCase {
  std::string text;
  std::uint64_t start;
  std::string_view word;
  bool ok;
  std::uint64_t pos;  // afterwards, on success or failure alike
};

TEST(MatchLiteral, MatchesOnlyWithEnoughBytesAndKeepsPosOnFailure) {
  // Nothing around the word is judged: "truex" matches at 0, and " true" fails because leading
  // whitespace is not skipped. A partial match such as "tru" must not move the position. Starting
  // at 4 in "true" covers a cursor already at the end.
  const LiteralCase cases[] = {
      {"true", 0, "true", true, 4},   {"truex", 0, "true", true, 4}, {"false", 0, "false", true, 5},
      {"[null]", 1, "null", true, 5}, {"tru", 0, "true", false, 0},  {"fals", 0, "false", false, 0},
      {"[nul", 1, "null", false, 1},  {"True", 0, "true", false, 0}, {"trUe", 0, "true", false, 0},
      {" true", 0, "true", false, 0}, {"null", 0, "true", false, 0}, {"", 0, "true", false, 0},
      {"true", 4, "true", false, 4},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::string(c.word));
    ExactBytes body(c.text);
    JsonCursor cursor{body.view(), c.start};
    EXPECT_EQ(matchLiteral(cursor, c.word), c.ok);
    EXPECT_EQ(cursor.pos, c.pos);
  }
}

// The view ends inside a word whose remaining letters sit in memory right after it.
TEST(MatchLiteral, NeverLooksPastTheByteCount) {
  const std::string backing = "false";
  JsonCursor cursor{std::string_view(backing).substr(0, 4), 0};
  EXPECT_FALSE(matchLiteral(cursor, "false"));
  EXPECT_EQ(cursor.pos, 0u);
  // The same cut word through skipValue, which must not complete it from the letter behind the
  // view either.
  JsonCursor value{std::string_view(backing).substr(0, 4), 0};
  EXPECT_FALSE(skipValue(value, 0));
}

TEST(SkipWhitespace, SixBytesAndNoOthers) {
  for (unsigned value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    const bool whitespace = (value >= 0x09 && value <= 0x0D) || value == 0x20;
    // The 'x' keeps the text from ending, so the result is true for whitespace and other bytes
    // alike, and the position tells them apart.
    const std::string text = std::string(1, static_cast<char>(value)) + "x";
    JsonCursor cursor{text, 0};
    EXPECT_TRUE(skipWhitespace(cursor));
    EXPECT_EQ(cursor.pos, whitespace ? 1u : 0u);
  }
}

TEST(SkipWhitespace, ReportsTheEndOfTheText) {
  ExactBytes body(" \t\r\n\x0B\x0C");
  // Starts in the middle of the run; false means that nothing but whitespace was left, with the
  // position at the end of the text.
  JsonCursor cursor{body.view(), 2};
  EXPECT_FALSE(skipWhitespace(cursor));
  EXPECT_EQ(cursor.pos, 6u);
  // A default view has a null data pointer, so the end must be recognised from the size before any
  // byte is read.
  JsonCursor empty{std::string_view(), 0};
  EXPECT_FALSE(skipWhitespace(empty));
  EXPECT_EQ(empty.pos, 0u);
}

}  // namespace
