// The host learns at start-up which process started it, from standard input's pipe, and then
// counts that process's windows as the browser's, whatever its name; started any other way it
// goes by the browsers' image names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_process.h"
#include "standin/desktop.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

using Kind = standin::StandardInput::Kind;

constexpr wchar_t kStarterPath[] = L"C:\\Tools\\Recorder\\player.exe";
constexpr wchar_t kChromePath[] = L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
constexpr RECT kStarterRect{100, 50, 900, 650};
constexpr RECT kChromeRect{250, 150, 1050, 700};

const std::string kHide = encodeFrame(R"({"type":"hide"})");
const std::string kUpdateAll = encodeFrame(
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true})");

// How often start-up asked about standard input, whether all of it came before the reader
// thread was started, and whether the host closed the process's handle.
void reportQueries(std::ostream& out) {
  const std::vector<standin::Call>& calls = standin::calls();
  const auto named = [&](const char* name) {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const standin::Call& call) { return call.name == name; });
  };
  const auto reader = std::find_if(calls.begin(), calls.end(), [](const standin::Call& call) {
    return call.name == "CreateThread";
  });
  const bool askedFirst = std::none_of(reader, calls.end(), [](const standin::Call& call) {
    return call.name == "GetStdHandle" || call.name.rfind("GetNamedPipe", 0) == 0;
  });
  std::vector<std::int64_t> handles;
  for (const standin::Call& call : calls) {
    if (call.name == "GetStdHandle") handles.push_back(call.result);
  }
  const bool closed = std::any_of(calls.begin(), calls.end(), [&](const standin::Call& call) {
    return call.name == "CloseHandle" &&
           std::find(handles.begin(), handles.end(), call.args[0]) != handles.end();
  });
  out << "std " << named("GetStdHandle") << " info " << named("GetNamedPipeInfo") << " server "
      << named("GetNamedPipeServerProcessId") << (askedFirst ? " before the reader" : " later")
      << (closed ? " closed" : "");
}

TEST(LaunchingBrowser, OnlyAPipesClientEndNamesTheBrowser) {
  struct Case {
    const char* name;
    Kind kind;
    bool serverQueryFails;
    // Whether the pill shows over the starting program's own window, and over a window of
    // another program named chrome.exe.
    bool overStarter;
    bool overChrome;
    const char* queries;
  };
  // The server end's process is the starting program in every case, so a host that asked it
  // of a server end, or did not ask at all, would show the pill over the wrong window.
  const Case cases[] = {
      {"a named pipe's client end", Kind::PipeClient, false, true, false,
       "std 1 info 1 server 1 before the reader"},
      {"a client end whose server cannot be asked", Kind::PipeClient, true, false, true,
       "std 1 info 1 server 1 before the reader"},
      {"a named pipe's server end", Kind::PipeServer, false, false, true,
       "std 1 info 1 server 0 before the reader"},
      {"an anonymous pipe's read end", Kind::AnonymousPipe, false, false, true,
       "std 1 info 1 server 0 before the reader"},
      {"no pipe", Kind::NotAPipe, false, false, true, "std 1 info 1 server 0 before the reader"},
  };
  for (const Case& c : cases) {
    for (const bool starterInFront : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (starterInFront ? ", its own window in front"
                                                         : ", a chrome.exe window in front"));
      HostSetup setup;
      setup.arrange = [&] {
        const HWND chrome = standin::addWindow(kChromePath, kChromeRect);
        const HWND starter = standin::addWindow(kStarterPath, kStarterRect);
        standin::setStandardInput({c.kind, standin::processOf(starter), c.serverQueryFails});
        standin::setForeground(starterInFront ? starter : chrome);
      };
      setup.report = reportQueries;
      // Every message looks at the front, and start-up's answer must serve them all.
      const HostRun run = runHost(setup, kHide + kUpdateAll + kHide + kUpdateAll);
      const bool shown = starterInFront ? c.overStarter : c.overChrome;
      const std::string& updated = shown ? kReplyShownFrame : kReplyHiddenFrame;
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.output, kReplyHiddenFrame + updated + kReplyHiddenFrame + updated);
      EXPECT_EQ(run.report, c.queries);
    }
  }
}

}  // namespace
