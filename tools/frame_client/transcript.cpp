#include "frame_client/transcript.h"

#include <cstring>

namespace {

constexpr std::size_t kShownWhole = 200;  // longer texts are cut ...
constexpr std::size_t kShownStart = 160;  // ... to this many bytes

}  // namespace

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool cut = text.size() > kShownWhole;
  const std::string_view shown = cut ? text.substr(0, kShownStart) : text;
  std::string out;
  for (const char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string sentLine(std::string_view message) { return "-> " + printable(message); }

std::string replyLine(std::string_view body) {
  return "<- " + std::to_string(body.size()) + " bytes " + printable(body);
}

std::string endLine(const ChildExit& end) {
  switch (end.way) {
    case ChildExit::Way::Exited:
      return "== host exited with code " + std::to_string(end.value);
    case ChildExit::Way::Signalled: {
      // The abbreviation, unlike the description, reads the same in every locale.
      const char* name = sigabbrev_np(end.value);
      return "== host ended by signal " + std::to_string(end.value) +
             (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
    }
    case ChildExit::Way::Killed:
      return "== host still running 2 s after its input closed, when the browser kills it; "
             "killed";
    case ChildExit::Way::Unknown:
      break;
  }
  return "== host ended, its status unknown";
}
