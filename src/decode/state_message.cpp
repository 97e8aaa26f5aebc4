#include "decode/state_message.h"

#include <string>

#include "decode/json_scanner.h"

namespace {

// The members the decoder reads itself; every other key's value goes to skipValue.
enum class Member { Type, Recording, TargetTabActive, TargetWindowFocused, Other };

// Keys are compared by their decoded bytes, exactly and case-sensitively. No escape yields a
// letter, so a key written with one is always another key.
Member memberFor(std::string_view key) {
    if (key == "type") return Member::Type;
    if (key == "recording") return Member::Recording;
    if (key == "targetTabActive") return Member::TargetTabActive;
    if (key == "targetWindowFocused") return Member::TargetWindowFocused;
    return Member::Other;
}

// Skips whitespace and steps past the next byte when it is expected.
bool consumeByte(JsonCursor& cursor, char expected) {
    if (!skipWhitespace(cursor) || cursor.text[cursor.pos] != expected) return false;
    ++cursor.pos;
    return true;
}

// A flag's value is one of the two literals and nothing else: not null, a number, a string that
// reads true, or True. What follows the literal is checked with the member's separator.
bool readFlag(JsonCursor& cursor, bool& value) {
    skipWhitespace(cursor);
    if (matchLiteral(cursor, "true")) {
        value = true;
        return true;
    }
    if (matchLiteral(cursor, "false")) {
        value = false;
        return true;
    }
    return false;
}

// One of the three flags, at most once per message.
struct Flag {
    bool seen = false;
    bool value = false;
};

}  // namespace

bool decodeStateMessage(std::string_view body, StateMessage& out) {
    JsonCursor cursor{body, 0};
    if (!consumeByte(cursor, '{')) return false;
    // An empty object lacks "type", whatever follows it.
    if (consumeByte(cursor, '}')) return false;

    std::string key;
    std::string type;
    bool typeSeen = false;
    Flag recording;
    Flag targetTabActive;
    Flag targetWindowFocused;

    for (;;) {
        if (!readString(cursor, key) || !consumeByte(cursor, ':')) return false;

        Flag* flag = nullptr;
        switch (memberFor(key)) {
        case Member::Type:
            if (typeSeen || !readString(cursor, type)) return false;
            typeSeen = true;
            break;
        case Member::Recording: flag = &recording; break;
        case Member::TargetTabActive: flag = &targetTabActive; break;
        case Member::TargetWindowFocused: flag = &targetWindowFocused; break;
        case Member::Other:
            if (!skipValue(cursor, 0)) return false;
            break;
        }
        // A repeated flag is refused even when both values agree, and also in a "hide" message,
        // which drops the values.
        if (flag != nullptr) {
            if (flag->seen || !readFlag(cursor, flag->value)) return false;
            flag->seen = true;
        }

        if (!skipWhitespace(cursor)) return false;
        const char separator = cursor.text[cursor.pos++];
        if (separator == '}') break;
        if (separator != ',') return false;
    }
    // Only whitespace may follow the object: not a second object, nor a NUL byte.
    if (skipWhitespace(cursor)) return false;

    if (!typeSeen) return false;
    if (type == "hide") {
        out = StateMessage{MessageKind::Hide, false, false, false};
        return true;
    }
    if (type != "update" || !recording.seen || !targetTabActive.seen || !targetWindowFocused.seen) {
        return false;
    }
    out = StateMessage{MessageKind::Update, recording.value, targetTabActive.value,
                       targetWindowFocused.value};
    return true;
}
