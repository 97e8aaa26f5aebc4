#include "decode/json_scanner.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Offsets into the body and its byte count are the same unsigned 64-bit type, so pos indexes the
// view with no conversion.
static_assert(std::is_same_v<std::uint64_t, std::size_t>, "the scanner assumes a 64-bit size_t");

namespace {

// Hex digits as a fixed table over all 256 byte values: no locale, no <cctype>.
constexpr std::array<bool, 256> makeHexDigits() {
  std::array<bool, 256> hex{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    hex[byte] = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
                (byte >= 'A' && byte <= 'F');
  }
  return hex;
}

constexpr std::array<bool, 256> kHexDigits = makeHexDigits();

bool isHexDigit(char byte) { return kHexDigits[static_cast<unsigned char>(byte)]; }

// The byte an escape stands for, or 0 when the escape is refused. \u is handled by the caller.
char simpleEscape(char byte) {
  switch (byte) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// Where the decoded bytes of a string go. The scanner passes over strings it does not keep
// with Discard, under exactly the same rules as readString.
struct Discard {
  void clear() {}
  void append(const char*, std::size_t) {}
  void push_back(char) {}
};

// The contents of a string from pos, which lies inside them, with the decoded bytes appended to
// out as they are read. On success pos is just past the closing quotation mark; on failure it is
// where the string broke off.
template <typename Out>
bool readStringContents(JsonCursor& cursor, Out& out) {
  const char* const data = cursor.text.data();
  const std::size_t end = cursor.text.size();
  std::size_t at = cursor.pos;
  bool ok = false;
  for (;;) {
    const std::size_t runStart = at;
    at = json_lexer::findStringStop(data, at, end);
    out.append(data + runStart, at - runStart);
    if (at == end) break;  // the closing quotation mark is missing

    const char byte = data[at++];
    if (byte == '"') {
      ok = true;
      break;
    }
    if (byte != '\\') break;  // a raw control byte: tab and line feed included
    if (at == end) break;

    const char escaped = data[at++];
    char decoded = '?';
    if (escaped == 'u') {
      // The four hex digits are checked but not interpreted: every \u escape, each half
      // of a surrogate pair included, reads as one '?'.
      if (end - at < 4) break;
      bool allHex = true;
      for (std::size_t i = 0; i < 4; ++i) allHex = allHex && isHexDigit(data[at + i]);
      if (!allHex) break;
      at += 4;
    } else {
      decoded = simpleEscape(escaped);
      if (decoded == 0) break;
    }
    out.push_back(decoded);
  }
  cursor.pos = at;
  return ok;
}

// readString into any Out: whitespace, the opening quotation mark, then the contents.
template <typename Out>
bool readStringInto(JsonCursor& cursor, Out& out) {
  if (!consumeByte(cursor, '"')) return false;
  out.clear();
  return readStringContents(cursor, out);
}

bool isDigit(char byte) {
  return static_cast<unsigned>(static_cast<unsigned char>(byte) - '0') < 10;
}

std::size_t skipDigits(const char* data, std::size_t at, std::size_t end) {
  while (at < end && isDigit(data[at])) ++at;
  return at;
}

// A number from its first byte: '-', an integer part without leading zeros, then an optional
// fraction and exponent, each with at least one digit. On success pos is just past the last
// digit. The value is never computed, so digits of any count pass; the byte after the number is
// left to the caller, so after a leading 0 a further digit simply ends the number.
bool skipNumber(JsonCursor& cursor) {
  const char* const data = cursor.text.data();
  const std::size_t end = cursor.text.size();
  std::size_t at = cursor.pos;
  bool ok = true;
  if (data[at] == '-' && ++at == end) {
    ok = false;
  } else if (data[at] == '0') {
    ++at;
  } else if (data[at] >= '1' && data[at] <= '9') {
    at = skipDigits(data, at + 1, end);
  } else {
    ok = false;
  }
  if (ok && at < end && data[at] == '.') {
    const std::size_t fraction = ++at;
    at = skipDigits(data, at, end);
    ok = at != fraction;
  }
  if (ok && at < end && (data[at] == 'e' || data[at] == 'E')) {
    if (++at < end && (data[at] == '+' || data[at] == '-')) ++at;
    const std::size_t exponent = at;
    at = skipDigits(data, at, end);
    ok = at != exponent;
  }
  cursor.pos = at;
  return ok;
}

// A scalar from its first byte, which is not whitespace, '{' or '['. A literal's first byte
// decides which word it can be, and no number starts with t, f or n.
bool skipScalar(JsonCursor& cursor) {
  Discard discard;
  switch (cursor.text[cursor.pos]) {
    case '"':
      ++cursor.pos;
      return readStringContents(cursor, discard);
    case 't':
      return matchLiteral(cursor, "true");
    case 'f':
      return matchLiteral(cursor, "false");
    case 'n':
      return matchLiteral(cursor, "null");
    default:
      return skipNumber(cursor);
  }
}

// An object member's key and its ':'. Keys are not compared, so a repeated key passes.
bool skipKey(JsonCursor& cursor) {
  Discard discard;
  return readStringInto(cursor, discard) && consumeByte(cursor, ':');
}

// The arrays and objects that a value scan is inside, innermost in the lowest bit: set for an
// object, clear for an array.
class OpenContainers {
 public:
  static constexpr std::int32_t kCapacity = 64;

  std::int32_t count() const { return count_; }
  bool innermostIsObject() const { return (objects_ & 1) != 0; }
  void open(bool object) {
    objects_ = objects_ << 1 | std::uint64_t{object};
    ++count_;
  }
  void close() {
    objects_ >>= 1;
    --count_;
  }

 private:
  std::uint64_t objects_ = 0;
  std::int32_t count_ = 0;
};

// One value and everything inside it, as one loop over the bytes rather than a call per
// element. The depth of the value being read is depth plus the containers open around it.
bool skipValueFrom(JsonCursor& cursor, std::int32_t depth) {
  OpenContainers containers;
  for (;;) {
    // A value, at depth + containers.count().
    const std::int32_t valueDepth = depth + containers.count();
    if (valueDepth >= kMaxJsonDepth) return false;
    if (!skipWhitespace(cursor)) return false;
    const char first = cursor.text[cursor.pos];
    if (first == '{' || first == '[') {
      const bool object = first == '{';
      ++cursor.pos;
      if (consumeByte(cursor, object ? '}' : ']')) {
        // Empty: no inner value, so no depth check.
      } else if (containers.count() == OpenContainers::kCapacity) {
        // Only a caller that passed a depth far below zero nests this far; the rest of
        // this container is scanned by a call of its own, one bracket back.
        --cursor.pos;
        if (!skipValueFrom(cursor, valueDepth)) return false;
      } else {
        containers.open(object);
        // A key must follow '{': no trailing comma, and the key is always a string.
        if (object && !skipKey(cursor)) return false;
        continue;
      }
    } else if (!skipScalar(cursor)) {
      return false;
    }

    // After a value: close what ends here, until a comma asks for the next value.
    for (;;) {
      if (containers.count() == 0) return true;
      if (!skipWhitespace(cursor)) return false;
      const char byte = cursor.text[cursor.pos];
      const bool object = containers.innermostIsObject();
      if (byte == ',') {
        ++cursor.pos;
        // ']' and '}' begin no value and no key: no trailing comma.
        if (object && !skipKey(cursor)) return false;
        break;
      }
      if (byte != (object ? '}' : ']')) return false;
      ++cursor.pos;
      containers.close();
    }
  }
}

}  // namespace

bool readString(JsonCursor& cursor, std::string& out) { return readStringInto(cursor, out); }

bool json_lexer::readStringRest(JsonCursor& cursor, std::size_t start, std::size_t stop,
                                ShortString& out) {
  out.clear();
  out.append(cursor.text.data() + start, stop - start);
  cursor.pos = stop;
  return readStringContents(cursor, out);
}

bool skipValue(JsonCursor& cursor, std::int32_t depth) {
  // Refused before a byte is read. Nesting only ever adds one, so depth meets the limit
  // exactly; a caller that starts above it is refused as well.
  if (depth >= kMaxJsonDepth) return false;
  // The scan works on a copy of the cursor, which the compiler keeps in registers; the caller's
  // cursor learns where it ended.
  JsonCursor scan = cursor;
  const bool ok = skipValueFrom(scan, depth);
  cursor.pos = scan.pos;
  return ok;
}
