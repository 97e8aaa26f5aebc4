#include "decode/state_message.h"

#include "decode/json_scanner.h"

namespace {

// The members the decoder reads itself; every other key's value goes to skipValue.
enum class Member { Type, Recording, TargetTabActive, TargetWindowFocused, Other };

// Keys are compared by their decoded bytes, exactly and case-sensitively. No escape yields a
// letter, so a key written with one is always another key. The length alone leaves at most one
// candidate.
Member memberFor(const ShortString& key) {
  switch (key.size()) {
    case 4:
      return key.equals("type") ? Member::Type : Member::Other;
    case 9:
      return key.equals("recording") ? Member::Recording : Member::Other;
    case 15:
      return key.equals("targetTabActive") ? Member::TargetTabActive : Member::Other;
    case 19:
      return key.equals("targetWindowFocused") ? Member::TargetWindowFocused : Member::Other;
    default:
      return Member::Other;
  }
}

// The value of "type", decided as soon as it is read: nothing else of it matters.
enum class TypeValue { Missing, Update, Hide, Other };

TypeValue typeValueOf(const ShortString& value) {
  if (value.equals("update")) return TypeValue::Update;
  if (value.equals("hide")) return TypeValue::Hide;
  return TypeValue::Other;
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

  // Keys and the "type" value are only compared, so neither needs a heap block.
  ShortString text;
  TypeValue type = TypeValue::Missing;
  Flag recording;
  Flag targetTabActive;
  Flag targetWindowFocused;

  for (;;) {
    if (!readString(cursor, text) || !consumeByte(cursor, ':')) return false;

    Flag* flag = nullptr;
    switch (memberFor(text)) {
      case Member::Type:
        if (type != TypeValue::Missing || !readString(cursor, text)) return false;
        type = typeValueOf(text);
        break;
      case Member::Recording:
        flag = &recording;
        break;
      case Member::TargetTabActive:
        flag = &targetTabActive;
        break;
      case Member::TargetWindowFocused:
        flag = &targetWindowFocused;
        break;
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

  if (type == TypeValue::Hide) {
    out = StateMessage{MessageKind::Hide, false, false, false};
    return true;
  }
  if (type != TypeValue::Update || !recording.seen || !targetTabActive.seen ||
      !targetWindowFocused.seen) {
    return false;
  }
  out = StateMessage{MessageKind::Update, recording.value, targetTabActive.value,
                     targetWindowFocused.value};
  return true;
}
