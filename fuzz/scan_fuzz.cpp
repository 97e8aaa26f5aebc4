// Fuzz target for the scanner and the lexical operations it shares with the decoder. The input
// is the text at the cursor. Besides the decoder's own entry (one value from offset 0 at depth
// 0), a walk visits the text token by token and drives every operation from the offsets it
// reaches, inside containers and after failed scans as well. After each operation: the offset
// never moved back nor past the end; the result and, on success, the offset and the decoded
// bytes agree with the plain reference; skipValue and readString agree on strings.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/json_scanner.h"
#include "fuzz_check.h"
#include "reference_scanner.h"

namespace {

// An operation may leave the offset anywhere from where it started to the end, never elsewhere.
void requireForward(const JsonCursor& cursor, std::uint64_t from) {
  FUZZ_REQUIRE(cursor.pos >= from);
  FUZZ_REQUIRE(cursor.pos <= cursor.text.size());
}

std::uint64_t checkSkipWhitespace(std::string_view text, std::uint64_t from) {
  JsonCursor cursor{text, from};
  const bool more = skipWhitespace(cursor);
  requireForward(cursor, from);
  FUZZ_REQUIRE(cursor.pos == reference::skipSpace(text, from));
  FUZZ_REQUIRE(more == (cursor.pos < text.size()));
  return cursor.pos;
}

std::uint64_t checkMatchLiteral(std::string_view text, std::uint64_t from, std::string_view word) {
  JsonCursor cursor{text, from};
  const bool matched = matchLiteral(cursor, word);
  requireForward(cursor, from);
  const bool expected = text.size() - from >= word.size() && text.substr(from, word.size()) == word;
  FUZZ_REQUIRE(matched == expected);
  FUZZ_REQUIRE(cursor.pos == (matched ? from + word.size() : from));
  return cursor.pos;
}

// A value that skipValue accepted, copied into a block of exactly its size, so that a read at or
// past its end is an AddressSanitizer report.
std::vector<char> exactCopy(std::string_view text, std::size_t begin, std::size_t end) {
  return std::vector<char>(text.begin() + static_cast<std::ptrdiff_t>(begin),
                           text.begin() + static_cast<std::ptrdiff_t>(end));
}

std::uint64_t checkSkipValue(std::string_view text, std::uint64_t from, std::int32_t depth) {
  JsonCursor cursor{text, from};
  const bool skipped = skipValue(cursor, depth);
  requireForward(cursor, from);

  std::size_t expectedEnd = from;
  FUZZ_REQUIRE(skipped == reference::skipValue(text, expectedEnd, depth));
  if (depth >= kMaxJsonDepth) FUZZ_REQUIRE(!skipped && cursor.pos == from);
  if (!skipped) return cursor.pos;
  FUZZ_REQUIRE(cursor.pos == expectedEnd);

  // A shallower call is never stricter and ends at the same byte.
  if (depth > 0) {
    JsonCursor shallower{text, from};
    FUZZ_REQUIRE(skipValue(shallower, depth - 1) && shallower.pos == cursor.pos);
  }

  // The value alone reads the same, up to its last byte. Strings, containers and literals need
  // that last byte: without it they are incomplete (a number may simply be shorter).
  const std::size_t begin = reference::skipSpace(text, from);
  const std::vector<char> alone = exactCopy(text, begin, cursor.pos);
  JsonCursor whole{std::string_view(alone.data(), alone.size()), 0};
  FUZZ_REQUIRE(skipValue(whole, depth) && whole.pos == alone.size());
  if (!reference::isDigit(static_cast<unsigned char>(alone.back()))) {
    const std::vector<char> cut(alone.begin(), alone.end() - 1);
    JsonCursor shorter{std::string_view(cut.data(), cut.size()), 0};
    FUZZ_REQUIRE(!skipValue(shorter, depth));
    requireForward(shorter, 0);
  }
  return cursor.pos;
}

// `from` holds a quotation mark.
std::uint64_t checkReadString(std::string_view text, std::uint64_t from) {
  JsonCursor cursor{text, from};
  std::string out = "held before the call";
  const bool read = readString(cursor, out);
  requireForward(cursor, from);

  std::size_t expectedEnd = from;
  std::string expected;
  FUZZ_REQUIRE(read == reference::readString(text, expectedEnd, expected));
  if (read) {
    FUZZ_REQUIRE(cursor.pos == expectedEnd);
    FUZZ_REQUIRE(out == expected);
    FUZZ_REQUIRE(text[cursor.pos - 1] == '"');
  }
  // One set of rules: the scanner passes over exactly the strings that readString reads.
  JsonCursor scanned{text, from};
  FUZZ_REQUIRE(skipValue(scanned, 0) == read);
  if (read) FUZZ_REQUIRE(scanned.pos == cursor.pos);
  return cursor.pos;
}

// The limit and the depths just below it, where the nesting rule turns.
constexpr std::array<std::int32_t, 6> kDepths{0, 0, 1, 15, 16, 17};

void walk(std::string_view text) {
  std::uint64_t at = 0;
  for (std::size_t step = 0; at < text.size(); ++step) {
    const char byte = text[at];
    std::uint64_t next = at;
    if (reference::isSpace(static_cast<unsigned char>(byte))) {
      next = checkSkipWhitespace(text, at);
    } else if (byte == '"') {
      next = checkReadString(text, at);
    } else if (byte == 't' || byte == 'f' || byte == 'n') {
      for (const std::string_view word : {"true", "false", "null"}) {
        next = std::max(next, checkMatchLiteral(text, at, word));
      }
      checkSkipValue(text, at, kDepths[step % kDepths.size()]);
    } else {
      next = checkSkipValue(text, at, kDepths[step % kDepths.size()]);
      // Step into containers, so that the values inside them are visited too.
      if (byte == '[' || byte == '{') next = at;
    }
    at = next > at ? next : at + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkSkipValue(text, 0, 0);
  walk(text);
  return 0;
}
