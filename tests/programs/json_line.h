// One JSON object per line on standard output: what the test programs answer with, so the
// scripts that drive them read every answer with one json.loads.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "utf8_text.h"

class JsonLine {
 public:
  JsonLine& field(std::string_view key, std::string_view value) {
    addKey(key);
    appendString(value);
    return *this;
  }
  JsonLine& field(std::string_view key, const char* value) {
    return field(key, std::string_view(value));
  }
  JsonLine& field(std::string_view key, const std::wstring& value) {
    return field(key, toUtf8(value));
  }
  JsonLine& field(std::string_view key, bool value) {
    addKey(key);
    text_ += value ? "true" : "false";
    return *this;
  }
  JsonLine& field(std::string_view key, long long value) {
    addKey(key);
    text_ += std::to_string(value);
    return *this;
  }
  JsonLine& field(std::string_view key, const RECT& rect) {
    addKey(key);
    text_ += '[' + std::to_string(rect.left) + ',' + std::to_string(rect.top) + ',' +
             std::to_string(rect.right) + ',' + std::to_string(rect.bottom) + ']';
    return *this;
  }
  JsonLine& null(std::string_view key) {
    addKey(key);
    text_ += "null";
    return *this;
  }
  // A nested object, already composed by another JsonLine.
  JsonLine& object(std::string_view key, const JsonLine& inner) {
    addKey(key);
    text_ += inner.text();
    return *this;
  }

  // A value already in JSON form.
  JsonLine& raw(std::string_view key, std::string_view json) {
    addKey(key);
    text_ += json;
    return *this;
  }

  std::string text() const { return text_ + '}'; }

  // Writes the line and flushes at once: the reader waits for it.
  void print() const {
    const std::string line = text() + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

 private:
  void addKey(std::string_view key) {
    text_ += text_.size() > 1 ? "," : "";
    appendString(key);
    text_ += ':';
  }

  void appendString(std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    text_ += '"';
    for (const char c : value) {
      const auto code = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += c;
      } else if (code < 0x20) {
        text_ += "\\u00";
        text_ += kHex[code >> 4];
        text_ += kHex[code & 0xF];
      } else {
        text_ += c;
      }
    }
    text_ += '"';
  }

  std::string text_ = "{";
};
