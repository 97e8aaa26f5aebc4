#include "host_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "main/overlay_host.h"
#include "overlay/overlay_window.h"
#include "overlay/position_store.h"
#include "standin/desktop.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

constexpr wchar_t kChromePath[] = L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
// The places and sizes below are pinned literals: the indicator of 118 by 44 pixels at 96 DPI (177
// by 66 at 144) over this browser window, shown at (758, 138), or at (774, 300) for a position
// remembered at (850, 300). They fail on purpose when the indicator's size or distances
// (overlay/rules/indicator_geometry.h) change.
constexpr RECT kBrowserRect{100, 50, 900, 650};

const std::string kHide = encodeFrame(R"({"type":"hide"})");
const std::string kUpdateAll = encodeFrame(
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true})");

HWND indicator() { return standin::findWindow(kWindowClassName); }

void browserInFront() { standin::setForeground(standin::addWindow(kChromePath, kBrowserRect)); }

// Where the last SetWindowPos that showed the indicator put it, as "x,y", or "never shown".
void reportShownAt(std::ostream& out) {
  std::string where = "never shown";
  for (const auto& call : standin::callsNamed("SetWindowPos")) {
    if (call.args[6] & SWP_SHOWWINDOW)
      where = std::to_string(call.args[2]) + "," + std::to_string(call.args[3]);
  }
  out << where;
}

TEST(HostProcess, ClosedInputEndsWithZeroAfterCreatingAndDestroyingTheWindow) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"novra-overlay"},
        std::vector<std::string>{"novra-overlay",
                                 "chrome-extension://abcdefghijklmnopabcdefghijklmnop/",
                                 "--parent-window=0"}}) {
    SCOPED_TRACE(args.size());
    HostSetup setup;
    setup.args = args;
    setup.report = [](std::ostream& out) {
      const auto record = standin::windowRecord(indicator());
      out << (indicator() != nullptr) << record.exists << record.visible << ' ';
      reportShownAt(out);
      out << ' ' << standin::liveGdiObjects() << ' ' << standin::callsNamed("KillTimer").size();
    };
    const HostRun run = runHost(setup, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    // created, destroyed, hidden; never shown; no drawing object left; timer stopped
    EXPECT_EQ(run.report, "100 never shown 0 1");
  }
}

TEST(HostProcess, HideThenUpdateWithTheBrowserInFrontIsAnsweredVisible) {
  HostSetup setup;
  setup.arrange = browserInFront;
  setup.report = reportShownAt;
  const HostRun run = runHost(setup, kHide + kUpdateAll + encodeFrame("") + encodeFrame("[1]"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            kReplyHiddenFrame + kReplyShownFrame + kReplyRefusedFrame + kReplyRefusedFrame);
  EXPECT_EQ(run.report, "758,138");
}

TEST(HostProcess, SizeAndFontFollowTheSystemDpi) {
  struct Case {
    UINT dpi;
    const char* expected;  // window size, font height and weight, region
  };
  const Case cases[] = {
      {96, "118x44 font -17 700 5 Segoe UI region 0,0,119,45,44,44"},
      {144, "177x66 font -26 700 5 Segoe UI region 0,0,178,67,66,66"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    HostSetup setup;
    setup.arrange = [&] { standin::setSystemDpi(c.dpi); };
    setup.report = [](std::ostream& out) {
      const auto created = standin::callsNamed("CreateWindowExW");
      const auto font = standin::callsNamed("CreateFontW");
      const auto region = standin::callsNamed("CreateRoundRectRgn");
      if (created.size() != 1 || font.size() != 1 || region.size() != 1) return;
      out << created[0].args[4] << 'x' << created[0].args[5] << " font " << font[0].args[0] << ' '
          << font[0].args[4] << ' ' << font[0].args[11] << ' '
          << std::string(font[0].text.begin(), font[0].text.end()) << " region";
      for (std::size_t i = 0; i < region[0].args.size(); ++i) {
        out << (i ? ',' : ' ') << region[0].args[i];
      }
    };
    EXPECT_EQ(runHost(setup, "").report, c.expected);
  }
}

TEST(HostProcess, WindowIsARoundedPopupThatNeverActivatesAndIsLeftOutOfCaptures) {
  HostSetup setup;
  setup.report = [](std::ostream& out) {
    const auto record = standin::windowRecord(indicator());
    const auto cls = standin::registeredClass(kWindowClassName);
    const auto timers = standin::callsNamed("SetTimer");
    out << std::hex << record.exStyle << ' ' << record.style << std::dec << ' '
        << std::string(record.title.begin(), record.title.end()) << " layered "
        << int{record.layeredAlpha} << ' ' << record.layeredFlags << " affinity " << std::hex
        << record.displayAffinity << std::dec << " region " << (record.region != nullptr)
        << " class " << (cls ? cls->cbSize : 0) << ' ' << (cls ? cls->style : 0) << ' '
        << (cls && cls->hCursor != nullptr) << " timer "
        << (timers.size() == 1 ? timers[0].args[1] : -1) << ' '
        << (timers.size() == 1 ? timers[0].args[2] : -1) << " dpi aware "
        << standin::dpiAwarenessSet();
  };
  std::ostringstream expected;
  expected << std::hex << (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE)
           << ' ' << WS_POPUP << std::dec << " NOVRA REC layered 255 " << LWA_ALPHA << " affinity "
           << std::hex << WDA_EXCLUDEFROMCAPTURE << std::dec << " region 1 class "
           << sizeof(WNDCLASSEXW) << ' ' << (CS_HREDRAW | CS_VREDRAW)
           << " 1 timer 1 150 dpi aware 1";
  EXPECT_EQ(runHost(setup, "").report, expected.str());
}

TEST(HostProcess, RememberedPositionOnlyWhenBothValuesAreDwords) {
  struct Case {
    const char* name;
    std::function<void()> registry;
    const char* shownAt;
  };
  const Case cases[] = {
      {"both",
       [] {
         standin::setRegistryDword(kPositionKey, L"X", 850);
         standin::setRegistryDword(kPositionKey, L"Y", 300);
       },
       "774,300"},
      {"negative coordinates, clamped in",
       [] {
         standin::setRegistryDword(kPositionKey, L"X", static_cast<DWORD>(-20));
         standin::setRegistryDword(kPositionKey, L"Y", 100);
       },
       "758,138"},
      {"only X", [] { standin::setRegistryDword(kPositionKey, L"X", 300); }, "758,138"},
      {"X as a string",
       [] {
         standin::setRegistryValue(kPositionKey, L"X", REG_SZ, {'3', 0, 0, 0});
         standin::setRegistryDword(kPositionKey, L"Y", 300);
       },
       "758,138"},
      {"no key", [] {}, "758,138"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostSetup setup;
    setup.arrange = [&] {
      c.registry();
      browserInFront();
    };
    setup.report = [](std::ostream& out) {
      reportShownAt(out);
      // Each read asks for a REG_DWORD into 4 bytes.
      for (const auto& call : standin::callsNamed("RegGetValueW")) {
        if (call.args[1] != RRF_RT_REG_DWORD || call.args[2] != 4) out << " bad read";
      }
    };
    const HostRun run = runHost(setup, kHide + kUpdateAll);
    EXPECT_EQ(run.output, kReplyHiddenFrame + kReplyShownFrame);
    EXPECT_EQ(run.report, c.shownAt);
  }
}

TEST(HostProcess, StartupFailuresExitWithOneAndReleaseWhatExists) {
  struct Case {
    const char* name;
    bool standin::Faults::*fault;
  };
  const Case cases[] = {
      {"binary mode on input", &standin::Faults::setModeStdin},
      {"binary mode on output", &standin::Faults::setModeStdout},
      {"window class", &standin::Faults::registerClass},
      {"window", &standin::Faults::createWindow},
      {"reader thread", &standin::Faults::createThread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostSetup setup;
    setup.arrange = [&] { standin::faults().*c.fault = true; };
    setup.report = [](std::ostream& out) {
      const HWND window = indicator();
      out << "live " << standin::liveGdiObjects() << " window "
          << (window != nullptr && standin::windowRecord(window).exists);
    };
    const HostRun run = runHost(setup, kHide);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.report, "live 0 window 0");
  }
}

TEST(HostProcess, LoopEndedFromOutsideTearsDownAndStillAnswersEveryFrame) {
  // GetMessageW fails at once, as the loop would end on a WM_QUIT another program posted.
  HostSetup setup;
  setup.arrange = [] {
    browserInFront();
    standin::faults().getMessage = true;
  };
  setup.report = [](std::ostream& out) {
    out << "window " << standin::windowRecord(indicator()).exists << " timer stopped "
        << standin::callsNamed("KillTimer").size() << " live " << standin::liveGdiObjects();
  };
  const HostRun run = runHost(setup, kHide + kUpdateAll + encodeFrame("[1]"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kReplyHiddenFrame + kReplyHiddenFrame + kReplyRefusedFrame);
  EXPECT_EQ(run.report, "window 0 timer stopped 1 live 0");
}

// The pill is painted once it is shown: the label drawn into the memory image, and the image
// copied to the window.
void reportPainted(std::ostream& out) {
  bool label = false;
  for (const auto& call : standin::callsNamed("DrawTextW")) label = label || call.text == L"REC";
  bool copied = false;
  for (const auto& call : standin::callsNamed("BitBlt")) copied = copied || !call.dc.memory;
  out << " painted " << (label && copied);
}

TEST(HostProcess, NonFatalStartupFailuresStillShowAndPaintTheIndicator) {
  struct Case {
    const char* name;
    bool standin::Faults::*fault;
  };
  const Case cases[] = {
      {"region not created", &standin::Faults::createRegion},
      {"region not attached", &standin::Faults::setWindowRgn},
      {"font not created: the label in the device context's own font",
       &standin::Faults::createFont},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostSetup setup;
    setup.arrange = [&] {
      standin::faults().*c.fault = true;
      browserInFront();
    };
    setup.report = [](std::ostream& out) {
      out << "live " << standin::liveGdiObjects();
      reportPainted(out);
    };
    const HostRun run = runHost(setup, kHide + kUpdateAll);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kReplyHiddenFrame + kReplyShownFrame);
    EXPECT_EQ(run.report, "live 0 painted 1");
  }
}

// The harness itself: a host that never ends fails the test that started it at the limit,
// saying what was awaited, instead of stalling the run.
TEST(HostProcess, HostThatNeverEndsFailsTheTestAtTheLimit) {
  HostSetup setup;
  setup.arrange = [] {
    for (;;) pause();
  };
  setup.limit = std::chrono::milliseconds(500);
  HostRun run;
  EXPECT_NONFATAL_FAILURE(run = runHost(setup, kHide),
                          "the host hung: waited 500 ms for its standard output to close");
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.output, "");
}

}  // namespace
