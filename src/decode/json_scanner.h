// The JSON lexical rules of the host, in one place: a read position over a message body and the
// operations that move it. The state-message decoder reads keys, strings and literals with these
// same operations, so the scanner and the decoder can never disagree about what a token is.
//
// Bytes are opaque values 0 to 255: nothing here knows any character encoding, and nothing
// depends on the locale. Every read is bounded by the view's byte count, so a body needs no
// terminating byte. After an operation returns false the position means nothing; callers give up
// on the whole body.
//
// The small operations are defined here, inline, so that the decoder's walk over a typical
// message and the value scanner's loop run without a call per token; both use these very
// functions. The value scanner and the rest of readString stay out of line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Plain runs inside strings are found sixteen bytes at a time with SSE2, which every x86-64
// processor has. Other targets, and builds that define NOVRA_DECODE_SCALAR to test the portable
// path, walk byte by byte under the same rules.
#if defined(__SSE2__) && !defined(NOVRA_DECODE_SCALAR)
#define NOVRA_DECODE_SSE2 1
#include <emmintrin.h>
#else
#define NOVRA_DECODE_SSE2 0
#endif

// A non-owning read position over one message body. The body outlives the cursor and does not
// change while it is in use. Invariant: pos <= text.size(); pos never moves backwards.
struct JsonCursor {
  std::string_view text;
  std::uint64_t pos = 0;
};

// skipValue refuses at this depth before reading a byte: 17 brackets may nest when the innermost
// is empty, and a scalar may sit inside at most 16.
inline constexpr std::int32_t kMaxJsonDepth = 17;

namespace json_lexer {

// 0x09 to 0x0D and 0x20: vertical tab and form feed count; no byte of 0x80 and above does.
inline bool isWhitespace(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value == 0x20 || static_cast<unsigned>(value - 0x09) <= 0x0D - 0x09;
}

// Copied as is inside a string: not a control byte, '"' or '\\'. 0x7F and up included.
inline bool isPlainInString(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x20 && value != '"' && value != '\\';
}

#if NOVRA_DECODE_SSE2
// One bit per byte of the sixteen at bytes, set where a plain run inside a string stops.
inline unsigned stringStopMask(const char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
  // Unsigned byte <= 0x1F exactly when the smaller of it and 0x1F is the byte itself.
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
}
#endif

// The offset of the first byte at or after at that is not plain inside a string, or end. Never
// reads at or beyond end: a run that reaches the last sixteen bytes is finished with one load of
// exactly those bytes, the ones already passed shifted out.
inline std::size_t findStringStop(const char* data, std::size_t at, std::size_t end) {
#if NOVRA_DECODE_SSE2
  while (end - at >= 16) {
    const unsigned mask = stringStopMask(data + at);
    if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    at += 16;
  }
  if (at == end) return end;
  if (end >= 16) {
    const unsigned mask = stringStopMask(data + end - 16) >> (16 - (end - at));
    return mask != 0 ? at + static_cast<std::size_t>(__builtin_ctz(mask)) : end;
  }
#endif
  while (at < end && isPlainInString(data[at])) ++at;
  return at;
}

}  // namespace json_lexer

// Moves pos over whitespace (0x09 to 0x0D and 0x20; never a byte of 0x80 and above). True when
// a byte remains at pos, false at the end of the text. Bytes above 0x20 are never whitespace,
// which settles the usual case, a token right at pos, in one comparison.
inline bool skipWhitespace(JsonCursor& cursor) {
  const char* const data = cursor.text.data();
  const std::size_t end = cursor.text.size();
  std::size_t at = cursor.pos;
  while (at < end && static_cast<unsigned char>(data[at]) <= 0x20 &&
         json_lexer::isWhitespace(data[at])) {
    ++at;
  }
  cursor.pos = at;
  return at < end;
}

// Skips whitespace and steps past the next byte when it is expected; otherwise false, with pos
// on the byte that was there (or at the end).
inline bool consumeByte(JsonCursor& cursor, char expected) {
  if (!skipWhitespace(cursor) || cursor.text[cursor.pos] != expected) return false;
  ++cursor.pos;
  return true;
}

// Skips whitespace, then reads one quoted string and leaves pos just past its closing quotation
// mark. out receives the decoded bytes: escapes resolved, a \u escape with four hex digits read
// as one '?', bytes of 0x7F and above copied unvalidated. Raw control bytes are refused. A
// caller that only compares the decoded bytes passes a ShortString instead (below): the same
// rules, the same result and pos.
bool readString(JsonCursor& cursor, std::string& out);

// The decoded bytes of a string read only to be compared with short words, held without a heap
// block. A string without escapes, the usual case, is not copied at all: its decoded bytes are
// the body's own. A string whose decoded bytes outgrow kCapacity is only known to be longer, and
// equals no word. Not copyable: what it holds may point into itself.
class ShortString {
 public:
  static constexpr std::size_t kCapacity = 32;

  ShortString() = default;
  ShortString(const ShortString&) = delete;
  ShortString& operator=(const ShortString&) = delete;

  // Exact, case-sensitive equality of the decoded bytes with word.
  template <std::size_t N>
  bool equals(const char (&word)[N]) const {
    static_assert(N - 1 <= kCapacity, "only words that fit can be compared");
    return size_ == N - 1 && std::memcmp(bytes_, word, N - 1) == 0;
  }

  std::size_t size() const { return size_; }

  // The decoded bytes when they fit kCapacity; otherwise nothing, as they are not all held.
  std::string_view view() const {
    return size_ <= kCapacity ? std::string_view(bytes_, size_) : std::string_view();
  }

  // The rest is for readString, which fills it.

  // The decoded bytes are these, in the body, which outlives every comparison.
  void refer(const char* bytes, std::size_t size) {
    bytes_ = bytes;
    size_ = size;
  }
  // Starts over with nothing held in place.
  void clear() {
    bytes_ = buffer_;
    size_ = 0;
  }
  // Appends decoded bytes to those held in place; past kCapacity they are only counted.
  void append(const char* bytes, std::size_t count) {
    if (size_ + count <= kCapacity) std::memcpy(buffer_ + size_, bytes, count);
    size_ += count;
  }
  void push_back(char byte) { append(&byte, 1); }

 private:
  const char* bytes_ = buffer_;
  std::size_t size_ = 0;  // may exceed kCapacity; then only the count is right
  char buffer_[kCapacity] = {};
};

namespace json_lexer {
// readString into a ShortString from the first stop byte of a string that does not end there.
bool readStringRest(JsonCursor& cursor, std::size_t start, std::size_t stop, ShortString& out);
}  // namespace json_lexer

// readString for a ShortString, inline: a string without escapes, the usual case, is found in
// one scan and referred to in place. Everything else is finished out of line.
inline bool readString(JsonCursor& cursor, ShortString& out) {
  if (!consumeByte(cursor, '"')) return false;
  const char* const data = cursor.text.data();
  const std::size_t end = cursor.text.size();
  const std::size_t start = cursor.pos;
  const std::size_t stop = json_lexer::findStringStop(data, start, end);
  if (stop < end && data[stop] == '"') {
    out.refer(data + start, stop - start);
    cursor.pos = stop + 1;
    return true;
  }
  return json_lexer::readStringRest(cursor, start, stop, out);
}

// True when the bytes at pos spell word, with pos then just past it; otherwise pos stays. The
// byte after the word is not looked at.
inline bool matchLiteral(JsonCursor& cursor, std::string_view word) {
  if (cursor.text.size() - cursor.pos < word.size()) return false;
  if (std::memcmp(cursor.text.data() + cursor.pos, word.data(), word.size()) != 0) return false;
  cursor.pos += word.size();
  return true;
}

// Skips whitespace and exactly one value (string, number, literal, array or object), leaving pos
// just past its last byte. Whitespace after the value is not consumed and the byte after it is
// not examined. Callers outside the scanner pass depth 0.
bool skipValue(JsonCursor& cursor, std::int32_t depth);
