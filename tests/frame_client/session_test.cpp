#include "frame_client/session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/replies.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kId = "ponmlkjihgfedcbaponmlkjihgfedcba";
const std::string kHide = R"({"type":"hide"})";
const std::string kShowAll =
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true})";
const std::string kNotShown(kReplyHidden);
const std::string kRefused(kReplyRefused);

struct SessionRun {
  int result = -1;
  Lines transcript;
  std::string errors;
};

Lines linesOf(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

SessionRun run(std::vector<std::string> hostCommand, std::vector<std::string> messages,
               const std::string& input = "", int timeoutSeconds = 10) {
  ClientOptions options;
  options.extensionId = kId;
  options.messages = std::move(messages);
  options.hostCommand = std::move(hostCommand);
  options.replyTimeoutSeconds = timeoutSeconds;
  std::istringstream lines(input);
  std::ostringstream out, err;
  SessionRun r;
  r.result = runSession(options, lines, out, err);
  r.transcript = linesOf(out.str());
  r.errors = err.str();
  return r;
}

TEST(Session, TalksToTheRealHostOneReplyPerMessage) {
  const SessionRun r = run({NOVRA_LINUX_HOST}, {kHide, kShowAll, R"({"type":"bogus"})"});
  EXPECT_EQ(r.result, kSessionClean) << r.errors;
  const Lines expected = {
      "-> " + kHide,
      "<- 76 bytes " + kNotShown,
      "-> " + kShowAll,
      // The Linux stand-in desktop has no browser window, so the indicator stays hidden.
      "<- 76 bytes " + kNotShown,
      R"(-> {"type":"bogus"})",
      "<- 77 bytes " + kRefused,
      "== closed the host's input",
      "== host exited with code 0",
  };
  EXPECT_EQ(r.transcript, expected);
  EXPECT_EQ(r.errors, "");
}

TEST(Session, SendsGoodLinesOfInputAndSkipsTheRest) {
  const std::string input = kHide + "\n" + "\n" + "{\"type\":\n" + "{\"pad\":\"" +
                            std::string(65537, 'x') + "\"}\n" + kHide + "\r\n";
  const SessionRun r = run({NOVRA_LINUX_HOST}, {}, input);
  EXPECT_EQ(r.result, kSessionFaulty);
  const Lines expected = {
      "-> " + kHide,
      "<- 76 bytes " + kNotShown,
      // Sent as typed: the carriage return is JSON whitespace, shown escaped.
      "-> " + kHide + "\\x0d",
      "<- 76 bytes " + kNotShown,
      "== closed the host's input",
      "== host exited with code 0",
  };
  EXPECT_EQ(r.transcript, expected);
  EXPECT_EQ(r.errors,
            "error: line 3 is not one JSON value; not sent\n"
            "error: line 4 is over the 65536-byte limit; not sent\n");
}

TEST(Session, RefusedCommandLineMessageStartsNothing) {
  const SessionRun r = run({NOVRA_LINUX_HOST}, {kHide, "{'type':'hide'}"});
  EXPECT_EQ(r.result, kSessionRefused);
  EXPECT_TRUE(r.transcript.empty());
  EXPECT_EQ(r.errors, "error: message 2 is not one JSON value; nothing was sent\n");
}

TEST(Session, HostThatCannotStartIsAnError) {
  const SessionRun r = run({"/nonexistent/host"}, {kHide});
  EXPECT_EQ(r.result, kSessionFaulty);
  EXPECT_TRUE(r.transcript.empty());
  EXPECT_NE(r.errors.find("cannot start /nonexistent/host"), std::string::npos) << r.errors;
}

// Small hosts written in sh, each doing one thing a broken host might do. sh -c runs the script
// with the origin as $0, the first argument after the command's own.
struct ShellHostCase {
  const char* name;
  const char* script;
  std::vector<std::string> messages;
  int timeoutSeconds;
  Lines transcript;
  int result;
};

TEST(Session, ReportsWhatTheHostDid) {
  const ShellHostCase cases[] = {
      {"answers with the arguments it was given",
       R"(a="$0"; printf "$(printf '\\%03o' ${#a})\0\0\0%s" "$a"; cat >/dev/null)",
       {kHide},
       10,
       {"-> " + kHide, "<- 52 bytes chrome-extension://" + kId + "/", "== closed the host's input",
        "== host exited with code 0"},
       kSessionClean},
      {"exits at once",
       "exit 3",
       {kHide},
       10,
       {"-> " + kHide, "== host closed the channel", "== host exited with code 3"},
       kSessionFaulty},
      {"announces a reply over the limit",
       R"(printf '\001\000\001\000'; cat >/dev/null)",
       {kHide},
       10,
       {"-> " + kHide, "== reply announces 65537 bytes, over the 65536-byte limit",
        "== host exited with code 0"},
       kSessionFaulty},
      {"cuts its reply short",
       R"(printf '\012\000\000\000abc')",
       {kHide},
       10,
       {"-> " + kHide, "== host closed the channel inside a reply, after 7 bytes",
        "== host exited with code 0"},
       kSessionFaulty},
      {"never answers",
       "cat >/dev/null",
       {kHide},
       1,
       {"-> " + kHide, "== no reply within 1 s", "== host exited with code 0"},
       kSessionFaulty},
      {"writes before it is asked",
       R"(printf '\002\000\000\000{}'; cat >/dev/null)",
       {},
       10,
       {"== closed the host's input", R"(== 6 bytes the host wrote unasked: \x02\x00\x00\x00{})",
        "== host exited with code 0"},
       kSessionFaulty},
      {"is killed",
       "kill -9 $$",
       {},
       10,
       {"== closed the host's input", "== host ended by signal 9 (SIGKILL)"},
       kSessionFaulty},
      {"ignores the end of its input",
       "exec sleep 30",
       {},
       10,
       {"== closed the host's input",
        "== host still running 2 s after its input closed, when the browser kills it; killed"},
       kSessionFaulty},
  };
  for (const ShellHostCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionRun r = run({"sh", "-c", c.script}, c.messages, "", c.timeoutSeconds);
    EXPECT_EQ(r.transcript, c.transcript);
    EXPECT_EQ(r.result, c.result);
  }
}

}  // namespace
