// The frame client's command line: which host to start, as which extension, and what to send.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ClientOptions {
  // The extension the host is started for; the browser passes chrome-extension://<id>/.
  std::string extensionId = "abcdefghijklmnopabcdefghijklmnop";
  // Messages from the command line, in order. Empty: one message per line of standard input.
  std::vector<std::string> messages;
  // How long to wait for each reply before giving up on the host.
  int replyTimeoutSeconds = 10;
  // The host command and its own arguments; the origin is appended after them, so a launcher
  // such as cmake/wine-run hands it on to the host as its first argument.
  std::vector<std::string> hostCommand;
  bool showHelp = false;
};

struct ParsedOptions {
  std::optional<ClientOptions> options;  // empty when the command line was refused
  std::string error;                     // why, for the developer
};

// `args` excludes the program name. Options end at the first word that is not one, or at "--".
ParsedOptions parseClientOptions(const std::vector<std::string>& args);

// Extension ids are 32 letters from a to p: the browser's digits of a SHA-256 prefix.
bool isExtensionId(std::string_view id);

std::string originFor(std::string_view extensionId);

extern const char kUsage[];
