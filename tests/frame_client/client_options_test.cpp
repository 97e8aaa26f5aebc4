#include "frame_client/client_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

const std::string kId = "ponmlkjihgfedcbaponmlkjihgfedcba";

struct Accepted {
  const char* name;
  Words args;
  std::string extensionId;
  Words messages;
  int timeout;
  Words hostCommand;
};

TEST(ParseClientOptions, SplitsOptionsFromTheHostCommand) {
  const std::string defaultId = ClientOptions{}.extensionId;
  const Accepted cases[] = {
      {"host alone", {"./host"}, defaultId, {}, 10, {"./host"}},
      {"host with its own arguments",
       {"cmake/wine-run", "host.exe"},
       defaultId,
       {},
       10,
       {"cmake/wine-run", "host.exe"}},
      {"every option, long and short",
       {"--extension-id", kId, "-m", "{}", "--message", "[]", "-t", "3", "host"},
       kId,
       {"{}", "[]"},
       3,
       {"host"}},
      {"options after the host are the host's",
       {"host", "-m", "{}"},
       defaultId,
       {},
       10,
       {"host", "-m", "{}"}},
      {"-- lets a host name start with a dash",
       {"-m", "{}", "--", "-host"},
       defaultId,
       {"{}"},
       10,
       {"-host"}},
      {"a message may look like an option", {"-m", "-e", "host"}, defaultId, {"-e"}, 10, {"host"}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedOptions parsed = parseClientOptions(c.args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->extensionId, c.extensionId);
    EXPECT_EQ(parsed.options->messages, c.messages);
    EXPECT_EQ(parsed.options->replyTimeoutSeconds, c.timeout);
    EXPECT_EQ(parsed.options->hostCommand, c.hostCommand);
    EXPECT_FALSE(parsed.options->showHelp);
  }
}

struct Refused {
  const char* name;
  Words args;
  const char* errorMentions;
};

TEST(ParseClientOptions, RefusesWithAReason) {
  const Refused cases[] = {
      {"no host", {"-m", "{}"}, "no host"},
      {"nothing at all", {}, "no host"},
      {"unknown option", {"-x", "host"}, "-x"},
      {"value missing at the end", {"-e"}, "-e needs a value"},
      {"id too short", {"-e", kId.substr(1), "host"}, "not 32 letters"},
      {"id too long", {"-e", kId + "a", "host"}, "not 32 letters"},
      {"id with a letter past p", {"-e", "q" + kId.substr(1), "host"}, "not 32 letters"},
      {"id in capitals", {"-e", "A" + kId.substr(1), "host"}, "not 32 letters"},
      {"id as a pattern", {"-e", "*", "host"}, "not 32 letters"},
      {"timeout zero", {"-t", "0", "host"}, "timeout"},
      {"timeout not a number", {"-t", "2s", "host"}, "timeout"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedOptions parsed = parseClientOptions(c.args);
    EXPECT_FALSE(parsed.options);
    EXPECT_NE(parsed.error.find(c.errorMentions), std::string::npos) << parsed.error;
  }
}

TEST(ParseClientOptions, HelpNeedsNoHost) {
  const ParsedOptions parsed = parseClientOptions({"--help"});
  ASSERT_TRUE(parsed.options);
  EXPECT_TRUE(parsed.options->showHelp);
}

TEST(ExtensionId, IsThirtyTwoLettersFromAToP) {
  EXPECT_TRUE(isExtensionId(kId));
  EXPECT_TRUE(isExtensionId(ClientOptions{}.extensionId));
  EXPECT_FALSE(isExtensionId(""));
  EXPECT_FALSE(isExtensionId(kId.substr(0, 31) + "q"));
  EXPECT_FALSE(isExtensionId(kId.substr(0, 31) + "`"));
  EXPECT_EQ(originFor(kId), "chrome-extension://" + kId + "/");
}

}  // namespace
