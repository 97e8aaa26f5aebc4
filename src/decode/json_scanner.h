// The JSON lexical rules of the host, in one place: a read position over a message body and the
// operations that move it. The state-message decoder reads keys, strings and literals with these
// same operations, so the scanner and the decoder can never disagree about what a token is.
//
// Bytes are opaque values 0 to 255: nothing here knows any character encoding, and nothing
// depends on the locale. Every read is bounded by the view's byte count, so a body needs no
// terminating byte. After an operation returns false the position means nothing; callers give up
// on the whole body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A non-owning read position over one message body. The body outlives the cursor and does not
// change while it is in use. Invariant: pos <= text.size(); pos never moves backwards.
struct JsonCursor {
    std::string_view text;
    std::uint64_t pos = 0;
};

// skipValue refuses at this depth before reading a byte: 17 brackets may nest when the innermost
// is empty, and a scalar may sit inside at most 16.
inline constexpr std::int32_t kMaxJsonDepth = 17;

// Moves pos over whitespace (0x09 to 0x0D and 0x20; never a byte of 0x80 and above). True when
// a byte remains at pos, false at the end of the text.
bool skipWhitespace(JsonCursor& cursor);

// Skips whitespace, then reads one quoted string and leaves pos just past its closing quotation
// mark. out receives the decoded bytes: escapes resolved, a \u escape with four hex digits read
// as one '?', bytes of 0x7F and above copied unvalidated. Raw control bytes are refused.
bool readString(JsonCursor& cursor, std::string& out);

// True when the bytes at pos spell word, with pos then just past it; otherwise pos stays. The
// byte after the word is not looked at.
bool matchLiteral(JsonCursor& cursor, std::string_view word);

// Skips whitespace and exactly one value (string, number, literal, array or object), leaving pos
// just past its last byte. Whitespace after the value is not consumed and the byte after it is
// not examined. Callers outside the scanner pass depth 0.
bool skipValue(JsonCursor& cursor, std::int32_t depth);
