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
    kWhitespace = 1,   // 0x09 to 0x0D and 0x20: vertical tab and form feed count
    kDigit = 2,        // '0' to '9'
    kHexDigit = 4,     // '0' to '9', 'a' to 'f', 'A' to 'F'
    kPlainInString = 8 // copied as is inside a string: not a control byte, '"' or '\\'
};

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint8_t bits = 0;
        if ((byte >= 0x09 && byte <= 0x0D) || byte == 0x20) bits |= kWhitespace;
        if (byte >= '0' && byte <= '9') bits |= kDigit | kHexDigit;
        if ((byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F')) bits |= kHexDigit;
        if (byte >= 0x20 && byte != '"' && byte != '\\') bits |= kPlainInString;
        classes[byte] = bits;
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> kByteClasses = makeByteClasses();

bool hasClass(char byte, ByteClass byteClass) {
    return (kByteClasses[static_cast<unsigned char>(byte)] & byteClass) != 0;
}

// Plain runs inside strings are skipped eight bytes at a time. These masks are exact as a yes/no
// answer for the whole word (no false alarm when no byte matches), which is all that is used:
// a word that holds any stop byte is walked byte by byte.
constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kEachHighBit = 0x8080808080808080u;

// Nonzero when some byte of word is below limit (limit at most 0x80).
constexpr std::uint64_t bytesBelow(std::uint64_t word, std::uint8_t limit) {
    return (word - kEachByte * std::uint64_t{limit}) & ~word & kEachHighBit;
}

constexpr std::uint64_t bytesEqual(std::uint64_t word, std::uint8_t value) {
    return bytesBelow(word ^ (kEachByte * std::uint64_t{value}), 1);
}

bool wordHasStringStop(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return (bytesBelow(word, 0x20) | bytesEqual(word, '"') | bytesEqual(word, '\\')) != 0;
}

// The byte an escape stands for, or 0 when the escape is refused. \u is handled by the caller.
char simpleEscape(char byte) {
    switch (byte) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
    }
}

// The contents of a string, with pos just past its opening quotation mark. Decoded bytes go to
// out when it is given; the scanner passes over strings it does not keep with out null, under
// exactly the same rules.
bool scanStringContents(JsonCursor& cursor, std::string* out) {
    const char* const data = cursor.text.data();
    const std::size_t end = cursor.text.size();
    std::size_t at = cursor.pos;
    for (;;) {
        const std::size_t runStart = at;
        while (end - at >= 8 && !wordHasStringStop(data + at)) at += 8;
        while (at < end && hasClass(data[at], kPlainInString)) ++at;
        if (out != nullptr) out->append(data + runStart, at - runStart);
        if (at == end) break;  // the closing quotation mark is missing

        const char byte = data[at++];
        if (byte == '"') {
            cursor.pos = at;
            return true;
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
            for (std::size_t i = 0; i < 4; ++i) allHex = allHex && hasClass(data[at + i], kHexDigit);
            if (!allHex) break;
            at += 4;
        } else {
            decoded = simpleEscape(escaped);
            if (decoded == 0) break;
        }
        if (out != nullptr) out->push_back(decoded);
    }
    cursor.pos = at;
    return false;
}

// Whitespace, an opening quotation mark and a string whose bytes are not kept.
bool skipString(JsonCursor& cursor) {
    if (!skipWhitespace(cursor) || cursor.text[cursor.pos] != '"') return false;
    ++cursor.pos;
    return scanStringContents(cursor, nullptr);
}

// Skips whitespace and consumes the next byte when it is expected.
bool consumeByte(JsonCursor& cursor, char expected) {
    if (!skipWhitespace(cursor) || cursor.text[cursor.pos] != expected) return false;
    ++cursor.pos;
    return true;
}

// After a member or an element: true with closing set when the container ends, true with
// closing clear after a comma, false on anything else or at the end of the text.
bool consumeSeparator(JsonCursor& cursor, char close, bool& closing) {
    if (!skipWhitespace(cursor)) return false;
    const char byte = cursor.text[cursor.pos];
    if (byte != close && byte != ',') return false;
    ++cursor.pos;
    closing = byte == close;
    return true;
}

std::size_t skipDigits(const char* data, std::size_t at, std::size_t end) {
    while (at < end && hasClass(data[at], kDigit)) ++at;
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

bool skipNumber(JsonCursor& cursor) {
    std::size_t at = cursor.pos;
    const bool ok = scanNumber(cursor.text.data(), cursor.text.size(), at);
    cursor.pos = at;
    return ok;
}

bool skipObject(JsonCursor& cursor, std::int32_t depth) {
    ++cursor.pos;  // '{'
    if (consumeByte(cursor, '}')) return true;
    // Keys are not compared, so a repeated key passes; a key must follow every comma, which
    // refuses a trailing comma.
    bool closing = false;
    while (!closing) {
        if (!skipString(cursor) || !consumeByte(cursor, ':') || !skipValue(cursor, depth + 1) ||
            !consumeSeparator(cursor, '}', closing)) {
            return false;
        }
    }
    return true;
}

bool skipArray(JsonCursor& cursor, std::int32_t depth) {
    ++cursor.pos;  // '['
    if (consumeByte(cursor, ']')) return true;
    // A value must follow every comma, and ']' begins none: no trailing comma.
    bool closing = false;
    while (!closing) {
        if (!skipValue(cursor, depth + 1) || !consumeSeparator(cursor, ']', closing)) return false;
    }
    return true;
}

}  // namespace

bool skipWhitespace(JsonCursor& cursor) {
    const char* const data = cursor.text.data();
    const std::size_t end = cursor.text.size();
    std::size_t at = cursor.pos;
    while (at < end && hasClass(data[at], kWhitespace)) ++at;
    cursor.pos = at;
    return at < end;
}

bool readString(JsonCursor& cursor, std::string& out) {
    if (!skipWhitespace(cursor) || cursor.text[cursor.pos] != '"') return false;
    ++cursor.pos;
    out.clear();
    return scanStringContents(cursor, &out);
}

bool matchLiteral(JsonCursor& cursor, std::string_view word) {
    if (cursor.text.size() - cursor.pos < word.size()) return false;
    if (std::string_view(cursor.text.data() + cursor.pos, word.size()) != word) return false;
    cursor.pos += word.size();
    return true;
}

bool skipValue(JsonCursor& cursor, std::int32_t depth) {
    // Refused before a byte is read. Nesting only ever adds one, so depth meets the limit
    // exactly; a caller that starts above it is refused as well rather than recursing unbounded.
    if (depth >= kMaxJsonDepth) return false;
    if (!skipWhitespace(cursor)) return false;

    // A literal's first byte decides which word it can be, and no number starts with t, f or n,
    // so one comparison per value is enough.
    switch (cursor.text[cursor.pos]) {
    case '"': ++cursor.pos; return scanStringContents(cursor, nullptr);
    case '{': return skipObject(cursor, depth);
    case '[': return skipArray(cursor, depth);
    case 't': return matchLiteral(cursor, "true");
    case 'f': return matchLiteral(cursor, "false");
    case 'n': return matchLiteral(cursor, "null");
    default: return skipNumber(cursor);
    }
}
