// novra-frame-client: speaks to a native-messaging host as the browser does, for a developer
// who wants to watch the host's traffic. See kUsage.
#include <iostream>
#include <string>
#include <vector>

#include "frame_client/client_options.h"
#include "frame_client/session.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedOptions parsed = parseClientOptions(args);
  if (!parsed.options) {
    std::cerr << "error: " << parsed.error << '\n' << kUsage;
    return kSessionRefused;
  }
  if (parsed.options->showHelp) {
    std::cout << kUsage;
    return kSessionClean;
  }
  return runSession(*parsed.options, std::cin, std::cout, std::cerr);
}
