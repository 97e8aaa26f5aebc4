#include "decode/json_scanner.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Offsets into the body and its byte count are the same unsigned 64-bit type, so pos indexes the
// view with no conversion.
static_assert(std::is_same_v<std::uint64_t, std::size_t>, "the scanner assumes a 64-bit size_t");

namespace {

// Byte classes as fixed tables over all 256 byte values: no locale, no <cctype>.
enum ByteClass : std::uint8_t {
  kDigit = 1,    // '0' to '9'
  kHexDigit = 2  // '0' to '9', 'a' to 'f', 'A' to 'F'
};

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    std::uint8_t bits = 0;
    if (byte >= '0' && byte <= '9') bits |= kDigit | kHexDigit;
    if ((byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F')) bits |= kHexDigit;
    classes[byte] = bits;
  }
  return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = makeByteClasses();

bool hasClass(char byte, ByteClass byteClass) {
  return (kByteClasses[static_cast<unsigned char>(byte)] & byteClass) != 0;
}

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
  void append(const char*, std::size_t) {}
  void push_back(char) {}
};

// The contents of a string from at, which lies inside them, with the decoded bytes appended to
// out as they are read. On success at is just past the closing quotation mark; on failure it is
// where the string broke off.
template <typename Out>
bool scanStringFrom(const char* data, std::size_t end, std::size_t& at, Out& out) {
  for (;;) {
    const std::size_t runStart = at;
    at = json_lexer::findStringStop(data, at, end);
    out.append(data + runStart, at - runStart);
    if (at == end) return false;  // the closing quotation mark is missing

    const char byte = data[at++];
    if (byte == '"') return true;
    if (byte != '\\') return false;  // a raw control byte: tab and line feed included
    if (at == end) return false;

    const char escaped = data[at++];
    char decoded = '?';
    if (escaped == 'u') {
      // The four hex digits are checked but not interpreted: every \u escape, each half
      // of a surrogate pair included, reads as one '?'.
      if (end - at < 4) return false;
      bool allHex = true;
      for (std::size_t i = 0; i < 4; ++i) allHex = allHex && hasClass(data[at + i], kHexDigit);
      if (!allHex) return false;
      at += 4;
    } else {
      decoded = simpleEscape(escaped);
      if (decoded == 0) return false;
    }
    out.push_back(decoded);
  }
}

template <typename Out>
bool scanStringFrom(JsonCursor& cursor, std::size_t at, Out& out) {
  const bool ok = scanStringFrom(cursor.text.data(), cursor.text.size(), at, out);
  cursor.pos = at;
  return ok;
}

// The value scanner keeps its position in a local and works on the body's bytes directly; each
// helper below leaves at where the cursor would stand, on failure as on success.

// Moves at over whitespace; true when a byte remains. Bytes above 0x20 are never whitespace,
// which settles the usual case, a token right at at, in one comparison.
bool skipSpace(const char* data, std::size_t end, std::size_t& at) {
  while (at < end && static_cast<unsigned char>(data[at]) <= 0x20 &&
         json_lexer::isWhitespace(data[at])) {
    ++at;
  }
  return at < end;
}

// A literal whose first byte has been seen; at stays put when the word is not there.
template <std::size_t N>
bool skipWord(const char* data, std::size_t end, std::size_t& at, const char (&word)[N]) {
  if (end - at < N - 1 || std::memcmp(data + at, word, N - 1) != 0) return false;
  at += N - 1;
  return true;
}

bool isDigit(char byte) {
  return static_cast<unsigned>(static_cast<unsigned char>(byte) - '0') < 10;
}

std::size_t skipDigits(const char* data, std::size_t at, std::size_t end) {
  while (at < end && isDigit(data[at])) ++at;
  return at;
}

// A number from its first byte: '-', an integer part without leading zeros, then an optional
// fraction and exponent, each with at least one digit. On success at is just past the last
// digit. The value is never computed, so digits of any count pass; the byte after the number is
// left to the caller, so after a leading 0 a further digit simply ends the number.
bool scanNumber(const char* data, std::size_t end, std::size_t& at) {
  if (data[at] == '-' && ++at == end) return false;
  if (data[at] == '0') {
    ++at;
  } else if (data[at] >= '1' && data[at] <= '9') {
    at = skipDigits(data, at + 1, end);
  } else {
    return false;
  }
  if (at < end && data[at] == '.') {
    const std::size_t fraction = ++at;
    at = skipDigits(data, at, end);
    if (at == fraction) return false;
  }
  if (at < end && (data[at] == 'e' || data[at] == 'E')) {
    if (++at < end && (data[at] == '+' || data[at] == '-')) ++at;
    const std::size_t exponent = at;
    at = skipDigits(data, at, end);
    if (at == exponent) return false;
  }
  return true;
}

// A scalar from its first byte, which is not whitespace, '{' or '['. A literal's first byte
// decides which word it can be, and no number starts with t, f or n.
bool skipScalar(const char* data, std::size_t end, std::size_t& at) {
  Discard discard;
  switch (data[at]) {
    case '"':
      ++at;
      return scanStringFrom(data, end, at, discard);
    case 't':
      return skipWord(data, end, at, "true");
    case 'f':
      return skipWord(data, end, at, "false");
    case 'n':
      return skipWord(data, end, at, "null");
    default:
      return scanNumber(data, end, at);
  }
}

// Whitespace and one byte that must be expected.
bool skipByte(const char* data, std::size_t end, std::size_t& at, char expected) {
  if (!skipSpace(data, end, at) || data[at] != expected) return false;
  ++at;
  return true;
}

// An object member's key and its ':'. Keys are not compared, so a repeated key passes.
bool skipKey(const char* data, std::size_t end, std::size_t& at) {
  Discard discard;
  if (!skipByte(data, end, at, '"') || !scanStringFrom(data, end, at, discard)) return false;
  return skipByte(data, end, at, ':');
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
bool skipValueFrom(const char* data, std::size_t end, std::size_t& at, std::int32_t depth) {
  OpenContainers containers;
  for (;;) {
    // A value, at depth + containers.count().
    const std::int32_t valueDepth = depth + containers.count();
    if (valueDepth >= kMaxJsonDepth) return false;
    if (!skipSpace(data, end, at)) return false;
    const char first = data[at];
    if (first == '{' || first == '[') {
      const bool object = first == '{';
      ++at;
      if (skipByte(data, end, at, object ? '}' : ']')) {
        // Empty: no inner value, so no depth check.
      } else if (containers.count() == OpenContainers::kCapacity) {
        // Only a caller that passed a depth far below zero nests this far; the rest of
        // this container is scanned by a call of its own, one bracket back.
        --at;
        if (!skipValueFrom(data, end, at, valueDepth)) return false;
      } else {
        containers.open(object);
        // A key must follow '{': no trailing comma, and the key is always a string.
        if (object && !skipKey(data, end, at)) return false;
        continue;
      }
    } else if (!skipScalar(data, end, at)) {
      return false;
    }

    // After a value: close what ends here, until a comma asks for the next value.
    for (;;) {
      if (containers.count() == 0) return true;
      if (!skipSpace(data, end, at)) return false;
      const char byte = data[at];
      const bool object = containers.innermostIsObject();
      if (byte == ',') {
        ++at;
        // ']' and '}' begin no value and no key: no trailing comma.
        if (object && !skipKey(data, end, at)) return false;
        break;
      }
      if (byte != (object ? '}' : ']')) return false;
      ++at;
      containers.close();
    }
  }
}

}  // namespace

bool readString(JsonCursor& cursor, std::string& out) {
  if (!skipWhitespace(cursor) || cursor.text[cursor.pos] != '"') return false;
  out.clear();
  return scanStringFrom(cursor, cursor.pos + 1, out);
}

bool json_lexer::readShortStringRest(JsonCursor& cursor, std::size_t start, std::size_t stop,
                                     ShortString& out) {
  out.clear();
  out.append(cursor.text.data() + start, stop - start);
  return scanStringFrom(cursor, stop, out);
}

bool skipValue(JsonCursor& cursor, std::int32_t depth) {
  // Refused before a byte is read. Nesting only ever adds one, so depth meets the limit
  // exactly; a caller that starts above it is refused as well.
  if (depth >= kMaxJsonDepth) return false;
  std::size_t at = cursor.pos;
  const bool ok = skipValueFrom(cursor.text.data(), cursor.text.size(), at, depth);
  cursor.pos = at;
  return ok;
}
