// A second, deliberately plain reading of the state-message rules, written apart from the
// product's decoder: it walks the object step by step with the reference scanner's lexical
// operations, keeps every key and the "type" value as a whole std::string, and decides only at
// the end. The decode fuzz target requires the product to reach the same outcome on every body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reference_scanner.h"

namespace reference {

// What decoding one body comes to. For a rejected body the other fields mean nothing.
struct Decoded {
  bool accepted = false;
  std::uint32_t kind = 0;  // 0 for "update", 1 for "hide"
  bool recording = false;
  bool targetTabActive = false;
  bool targetWindowFocused = false;
};

// One of the three boolean members: whether it was given, and its value.
struct FlagMember {
  const char* key;
  bool seen = false;
  bool value = false;
};

inline Decoded decodeMessage(std::string_view body) {
  const Decoded rejected;
  std::size_t at = skipSpace(body, 0);
  if (at == body.size() || body[at] != '{') return rejected;
  ++at;
  // An object without members has no "type".
  at = skipSpace(body, at);
  if (at < body.size() && body[at] == '}') return rejected;

  bool typeSeen = false;
  std::string type;
  FlagMember flags[3] = {{"recording"}, {"targetTabActive"}, {"targetWindowFocused"}};

  for (;;) {
    std::string key;
    if (!readString(body, at, key)) return rejected;
    at = skipSpace(body, at);
    if (at == body.size() || body[at] != ':') return rejected;
    ++at;

    FlagMember* flag = nullptr;
    for (FlagMember& candidate : flags) {
      if (key == candidate.key) flag = &candidate;
    }
    if (key == "type") {
      if (typeSeen) return rejected;
      if (!readString(body, at, type)) return rejected;
      typeSeen = true;
    } else if (flag != nullptr) {
      if (flag->seen) return rejected;
      at = skipSpace(body, at);
      if (matchWord(body, at, "true")) {
        flag->value = true;
      } else if (matchWord(body, at, "false")) {
        flag->value = false;
      } else {
        return rejected;
      }
      flag->seen = true;
    } else if (!skipValue(body, at, 0)) {
      return rejected;
    }

    at = skipSpace(body, at);
    if (at == body.size()) return rejected;
    const char separator = body[at];
    ++at;
    if (separator == '}') break;
    if (separator != ',') return rejected;
  }
  if (skipSpace(body, at) != body.size()) return rejected;

  if (!typeSeen) return rejected;
  if (type == "hide") return Decoded{true, 1, false, false, false};
  if (type != "update") return rejected;
  for (const FlagMember& each : flags) {
    if (!each.seen) return rejected;
  }
  return Decoded{true, 0, flags[0].value, flags[1].value, flags[2].value};
}

}  // namespace reference
