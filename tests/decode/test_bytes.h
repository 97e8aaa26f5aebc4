// Helpers shared by the decode suites.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace novra_test {

// A copy of some bytes in a heap block of exactly their size, with no terminating byte, so that
// AddressSanitizer reports any read at or beyond the byte count.
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}
  std::string_view view() const { return {bytes_.data(), bytes_.size()}; }

 private:
  std::vector<char> bytes_;
};

// The bytes as readable text for failure messages: control and high bytes as \xNN.
inline std::string printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (value >= 0x20 && value < 0x7F) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(value));
      out += hex;
    }
  }
  if (out.size() > 120)
    out = out.substr(0, 100) + "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

}  // namespace novra_test
