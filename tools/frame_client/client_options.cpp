#include "frame_client/client_options.h"

#include <charconv>

const char kUsage[] =
    "usage: novra-frame-client [-e ID] [-m JSON]... [-t SECONDS] [--] HOST [ARG...]\n"
    "Starts HOST as the browser does (pipes on its standard input and output, the origin\n"
    "chrome-extension://ID/ appended to its arguments), sends each message as a frame and\n"
    "prints every reply with its length, then closes the host's input and reports how it ended.\n"
    "  -e, --extension-id ID  the extension to speak for (32 letters a to p)\n"
    "  -m, --message JSON     a message to send; repeat for more. Without any, each line of\n"
    "                         standard input is one message\n"
    "  -t, --timeout SECONDS  how long to wait for each reply (default 10)\n"
    "  -h, --help             this text\n";

bool isExtensionId(std::string_view id) {
  if (id.size() != 32) return false;
  for (const char c : id) {
    if (c < 'a' || c > 'p') return false;
  }
  return true;
}

std::string originFor(std::string_view extensionId) {
  return "chrome-extension://" + std::string(extensionId) + "/";
}

namespace {

ParsedOptions refuse(std::string error) { return ParsedOptions{std::nullopt, std::move(error)}; }

std::optional<int> parseSeconds(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

ParsedOptions parseClientOptions(const std::vector<std::string>& args) {
  ClientOptions options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.empty() || word[0] != '-') break;
    if (word == "-h" || word == "--help") {
      options.showHelp = true;
      return ParsedOptions{options, {}};
    }
    const bool takesValue = word == "-e" || word == "--extension-id" || word == "-m" ||
                            word == "--message" || word == "-t" || word == "--timeout";
    if (!takesValue) return refuse("unknown option " + word);
    if (i + 1 == args.size()) return refuse(word + " needs a value");
    const std::string& value = args[++i];
    if (word == "-e" || word == "--extension-id") {
      if (!isExtensionId(value)) {
        return refuse("extension id '" + value + "' is not 32 letters from a to p");
      }
      options.extensionId = value;
    } else if (word == "-m" || word == "--message") {
      options.messages.push_back(value);
    } else {
      const auto seconds = parseSeconds(value);
      if (!seconds) {
        return refuse("timeout '" + value + "' is not a whole number of seconds above 0");
      }
      options.replyTimeoutSeconds = *seconds;
    }
  }
  options.hostCommand.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (options.hostCommand.empty()) return refuse("no host command given");
  return ParsedOptions{options, {}};
}
