// A second, deliberately plain reading of the host's JSON lexical rules: one byte at a time, no
// tables and no word-at-a-time tricks. The fuzz targets compare the product's scanner with it,
// so a fast path that reads a rule differently shows up as a disagreement, not only as a crash.
// Offsets are plain indexes; every read is bounded by the text's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace reference {

inline bool isSpace(unsigned char byte) { return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20; }
inline bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }
inline bool isHexDigit(unsigned char byte) {
  return isDigit(byte) || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

inline unsigned char byteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// The first offset at or after `at` that does not hold whitespace.
inline std::size_t skipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && isSpace(byteAt(text, at))) ++at;
  return at;
}

inline bool matchWord(std::string_view text, std::size_t& at, std::string_view word) {
  if (text.size() - at < word.size() || text.substr(at, word.size()) != word) return false;
  at += word.size();
  return true;
}

// Whitespace, then one quoted string; `out` receives its decoded bytes.
inline bool readString(std::string_view text, std::size_t& at, std::string& out) {
  at = skipSpace(text, at);
  if (at == text.size() || text[at] != '"') return false;
  ++at;
  out.clear();
  if (at == text.size()) return false;
  for (;;) {
    const unsigned char byte = byteAt(text, at++);
    if (byte == '"') return true;
    if (byte < 0x20) return false;
    if (byte == '\\') {
      if (at == text.size()) return false;
      switch (text[at++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (text.size() - at < 4) return false;
          for (std::size_t i = 0; i < 4; ++i) {
            if (!isHexDigit(byteAt(text, at + i))) return false;
          }
          at += 4;
          out += '?';
          break;
        default:
          return false;
      }
    } else {
      out += static_cast<char>(byte);
    }
    if (at == text.size()) return false;
  }
}

inline std::size_t skipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && isDigit(byteAt(text, at))) ++at;
  return at;
}

// A number from its first byte; its value is never computed.
inline bool skipNumber(std::string_view text, std::size_t& at) {
  if (text[at] == '-' && ++at == text.size()) return false;
  if (text[at] == '0') {
    ++at;
  } else if (text[at] >= '1' && text[at] <= '9') {
    at = skipDigits(text, at + 1);
  } else {
    return false;
  }
  if (at == text.size()) return true;
  if (text[at] == '.') {
    const std::size_t fraction = ++at;
    at = skipDigits(text, at);
    if (at == fraction) return false;
    if (at == text.size()) return true;
  }
  if (text[at] == 'e' || text[at] == 'E') {
    if (++at == text.size()) return false;
    if ((text[at] == '+' || text[at] == '-') && ++at == text.size()) return false;
    const std::size_t exponent = at;
    at = skipDigits(text, at);
    if (at == exponent) return false;
  }
  return true;
}

// Whitespace, then exactly one value at `depth`; 17 is refused before a byte is read.
inline bool skipValue(std::string_view text, std::size_t& at, int depth) {
  if (depth >= 17) return false;
  at = skipSpace(text, at);
  if (at == text.size()) return false;
  const char first = text[at];
  if (first == '"') {
    std::string discarded;
    return readString(text, at, discarded);
  }
  if (first == '{' || first == '[') {
    const char close = first == '{' ? '}' : ']';
    ++at;
    at = skipSpace(text, at);
    if (at < text.size() && text[at] == close) {
      ++at;
      return true;
    }
    for (;;) {
      if (first == '{') {
        std::string key;
        if (!readString(text, at, key)) return false;
        at = skipSpace(text, at);
        if (at == text.size() || text[at] != ':') return false;
        ++at;
      }
      if (!skipValue(text, at, depth + 1)) return false;
      at = skipSpace(text, at);
      if (at == text.size()) return false;
      if (text[at] == close) {
        ++at;
        return true;
      }
      if (text[at] != ',') return false;
      ++at;
    }
  }
  if (matchWord(text, at, "true") || matchWord(text, at, "false") || matchWord(text, at, "null")) {
    return true;
  }
  return skipNumber(text, at);
}

}  // namespace reference
