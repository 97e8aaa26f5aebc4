// A native-messaging host's manifest as a Chromium browser reads it before it starts the host:
// the members it requires and the rules it holds them to (Chromium's
// chrome/browser/extensions/api/messaging/native_messaging_host_manifest.cc, Parse), read with
// the host's own JSON rules (decode/json_scanner.h, which reads a \u escape as one '?': the
// packages write none). A manifest that breaks a rule is refused whole, and the browser then
// answers as if no host were registered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// <windows.h>, which the test programs include first, declares a type named byte, and a
// parameter of the scanner's is named so; the product compiles the scanner without it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "decode/json_scanner.h"
#pragma GCC diagnostic pop

struct HostManifest {
  std::string name;
  std::string description;
  std::string type;
  std::string path;
  std::vector<std::string> allowedOrigins;
};

namespace host_manifest {

// Chromium's rule for host names: [a-z0-9._], no dot first, last or after another dot.
inline bool isValidHostName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    if (!allowed) return false;
    if (c == '.' && (i == 0 || name[i - 1] == '.' || i == name.size() - 1)) return false;
  }
  return true;
}

// An allowed origin is an extension's URL pattern naming one extension: the scheme, a host
// without a wildcard (the browser refuses patterns that match more than a fixed list of
// extensions) and a path. Empty when the pattern is taken, else why it is not.
inline std::string checkOriginPattern(std::string_view pattern) {
  constexpr std::string_view kScheme = "chrome-extension://";
  if (pattern.substr(0, kScheme.size()) != kScheme) {
    return "Failed to parse pattern \"" + std::string(pattern) + "\"";
  }
  const std::string_view rest = pattern.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) {
    return "Failed to parse pattern \"" + std::string(pattern) + "\"";
  }
  if (rest.substr(0, slash).find('*') != std::string_view::npos) {
    return "Pattern \"" + std::string(pattern) + "\" is not allowed.";
  }
  return "";
}

// Whether a taken pattern matches the caller's origin (chrome-extension://ID/): the same
// extension, with the path "/" itself or a wildcard that covers it.
inline bool originMatches(std::string_view pattern, std::string_view origin) {
  if (pattern == origin) return true;
  return pattern.size() == origin.size() + 1 && pattern.back() == '*' &&
         pattern.substr(0, origin.size()) == origin;
}

// Reads a string member's value, or an array of strings into `list`; false when the value is
// not of that form.
inline bool readStringArray(JsonCursor& cursor, std::vector<std::string>& list) {
  list.clear();
  if (!consumeByte(cursor, '[')) return false;
  if (consumeByte(cursor, ']')) return true;
  for (;;) {
    std::string item;
    if (!readString(cursor, item)) return false;
    list.push_back(std::move(item));
    if (consumeByte(cursor, ']')) return true;
    if (!consumeByte(cursor, ',')) return false;
  }
}

}  // namespace host_manifest

// Parses the manifest's text. False with the browser's reason in `error` when it refuses it.
// Members it does not know are skipped; a member given twice counts with its last value.
inline bool parseHostManifest(std::string_view text, HostManifest& manifest, std::string& error) {
  JsonCursor cursor{text, 0};
  bool hasName = false, hasDescription = false, hasType = false, hasPath = false;
  bool hasOrigins = false, originsAreStrings = true;
  error = "Invalid manifest file.";
  if (!consumeByte(cursor, '{')) return false;
  if (!consumeByte(cursor, '}')) {
    for (;;) {
      std::string key;
      if (!readString(cursor, key) || !consumeByte(cursor, ':')) return false;
      const JsonCursor value = cursor;
      bool read = true;
      if (key == "name") {
        read = hasName = readString(cursor, manifest.name);
      } else if (key == "description") {
        read = hasDescription = readString(cursor, manifest.description);
      } else if (key == "type") {
        read = hasType = readString(cursor, manifest.type);
      } else if (key == "path") {
        read = hasPath = readString(cursor, manifest.path);
      } else if (key == "allowed_origins") {
        hasOrigins = consumeByte(cursor, '[');
        cursor = value;
        originsAreStrings = host_manifest::readStringArray(cursor, manifest.allowedOrigins);
        read = originsAreStrings;
      } else {
        read = false;
      }
      // A member of another kind than the browser wants is still valid JSON: skipped, and then
      // found missing below.
      if (!read) {
        cursor = value;
        if (!skipValue(cursor, 0)) return false;
      }
      if (consumeByte(cursor, '}')) break;
      if (!consumeByte(cursor, ',')) return false;
    }
  }
  if (skipWhitespace(cursor)) return false;

  if (!hasName || !host_manifest::isValidHostName(manifest.name)) {
    error = "Invalid value for name.";
  } else if (!hasDescription || manifest.description.empty()) {
    error = "Invalid value for description.";
  } else if (!hasType || manifest.type != "stdio") {
    error = "Invalid value for type.";
  } else if (!hasPath || manifest.path.empty()) {
    error = "Invalid value for path.";
  } else if (!hasOrigins) {
    error = "Invalid value for allowed_origins. Expected a list of strings.";
  } else if (!originsAreStrings) {
    error = "allowed_origins must be list of strings.";
  } else {
    for (const std::string& pattern : manifest.allowedOrigins) {
      error = host_manifest::checkOriginPattern(pattern);
      if (!error.empty()) return false;
    }
    return true;
  }
  return false;
}
