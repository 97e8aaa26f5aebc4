/*
 * Checks which window findForegroundBrowserWindow reports for the one in front, on a simulated
 * desktop, in three parameterised suites. The first and last pass kNotKnown for the process that
 * started the host, so the executable's name decides; the middle one passes the starter's process
 * id, which decides instead. A test arranges the windows and the front before it makes the lookup.
 * The answer has two parts that must agree: the returned bool, and the out parameter, which keeps
 * its old value when nothing is found.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "overlay/browser_window.h"
#include "overlay_fixture.h"
#include "support/case_name.h"

namespace {

// The process that started the host, when start-up could not learn it.
constexpr DWORD kNotKnown = 0;
// Put in the out parameter before a lookup: finding it there afterwards shows that a failed lookup
// wrote nothing, which a null start could not tell from a lookup that cleared it.
const HWND kSentinel = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x5e17));

class ForegroundBrowserTest : public OverlayTest {};

struct FailingStepCase {
  const char* name;
  std::function<void(HWND)> arrange;  // given the browser window
  bool found;
};

// gtest finds this by the argument's type and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const FailingStepCase& c, std::ostream* out) { *out << c.name; }

class FailingStepTest : public ForegroundBrowserTest,
                        public ::testing::WithParamInterface<FailingStepCase> {};

TEST_P(FailingStepTest, EveryFailingStepCountsAsNoBrowserWindow) {
  const FailingStepCase& c = GetParam();
  c.arrange(browser);
  // Cleared after arrange, so the checks below see only the calls of the lookup itself.
  standin::clearCalls();
  HWND found = kSentinel;
  EXPECT_EQ(findForegroundBrowserWindow(found, kNotKnown), c.found);
  EXPECT_EQ(found, c.found ? browser : kSentinel);
  // Checked for the failing cases too: when the image name cannot be read the process is already
  // open, and its handle must still be closed.
  EXPECT_EQ(standin::openProcessHandles(), 0);
  for (const auto& call : standin::callsNamed("OpenProcess")) {
    EXPECT_EQ(call.args[0], PROCESS_QUERY_LIMITED_INFORMATION);
    EXPECT_EQ(call.args[1], FALSE);  // not inheritable
  }
  // The Win32 path form (flags 0), into a buffer of the full capacity.
  for (const auto& call : standin::callsNamed("QueryFullProcessImageNameW")) {
    EXPECT_EQ(call.args[1], 0);
    EXPECT_EQ(call.args[2], 32768);
  }
}

const FailingStepCase kFailingStepCases[] = {
    {"a visible browser in front", [](HWND) {}, true},
    {"no foreground window", [](HWND) { standin::setForeground(nullptr); }, false},
    {"invisible", [](HWND b) { standin::setVisible(b, false); }, false},
    {"minimised, and still in front", [](HWND b) { standin::showWindow(b, SW_SHOWMINIMIZED); },
     false},
    {"restored after being minimised",
     [](HWND b) {
       standin::showWindow(b, SW_SHOWMINIMIZED);
       standin::showWindow(b, SW_RESTORE);
     },
     true},
    {"no owning process",
     [](HWND) {
       standin::setForeground(standin::addOrphanWindow({0, 0, 10, 10}));
     },
     false},
    {"process cannot be opened",
     [](HWND b) { standin::refuseOpenProcess(standin::processOf(b), true); }, false},
    {"image name cannot be read",
     [](HWND b) { standin::failImageQuery(standin::processOf(b), true); }, false},
    {"another program",
     [](HWND) {
       standin::setForeground(standin::addWindow(L"C:\\Windows\\notepad.exe", kBrowserRect));
     },
     false},
    // The browser's popups and bubbles are windows of their own, owned by the frame.
    {"its popup in front", [](HWND b) { standin::addOwnedWindow(b, kPopupRect, true); }, true},
    {"a popup of its popup in front",
     [](HWND b) {
       // The inner call makes the popup that owns the outer one. The expected window is still the
       // frame, two owners up, so a lookup that took a single step would give the first popup and
       // fail.
       standin::addOwnedWindow(standin::addOwnedWindow(b, kPopupRect, true), kPopupRect, true);
     },
     true},
    {"its menu open, the frame in front",
     [](HWND b) { standin::addOwnedWindow(b, kPopupRect, false); }, true},
    {"its popup in front of the frame, which is invisible",
     [](HWND b) {
       // The popup has the front, yet the frame that owns it is the window judged, and being
       // invisible it makes the result false.
       standin::setVisible(b, false);
       standin::addOwnedWindow(b, kPopupRect, true);
     },
     false},
    {"a popup of another program in front",
     [](HWND) {
       const HWND notepad = standin::addWindow(L"C:\\Windows\\notepad.exe", kBrowserRect);
       standin::addOwnedWindow(notepad, kPopupRect, true);
     },
     false},
};
INSTANTIATE_TEST_SUITE_P(When, FailingStepTest, ::testing::ValuesIn(kFailingStepCases), CaseName{});

// Started by a browser whose executable has a name of its own (a build of another vendor, a
// portable copy renamed): its windows are the browser's, and a program that only shares a
// browser's name is not.
struct StartingBrowserCase {
  const char* name;
  std::function<HWND(HWND)> arrange;  // given the starting browser's window; gives the window
                                      // expected, or null for none
};

void PrintTo(const StartingBrowserCase& c, std::ostream* out) { *out << c.name; }

class StartingBrowserWindowTest : public ForegroundBrowserTest,
                                  public ::testing::WithParamInterface<StartingBrowserCase> {};

TEST_P(StartingBrowserWindowTest, TheStartingBrowsersWindowsCountWhateverItsName) {
  const StartingBrowserCase& c = GetParam();
  // The last suite expects this same path not to count when the starter is unknown, so a window
  // found here is found through the process id.
  const HWND starter = standin::addWindow(L"C:\\Tools\\Recorder\\player.exe", kBrowserRect);
  standin::setForeground(starter);
  // May move the front away from the starter, so it runs after the starter was put there.
  const HWND expected = c.arrange(starter);
  standin::clearCalls();
  HWND found = kSentinel;
  EXPECT_EQ(findForegroundBrowserWindow(found, standin::processOf(starter)), expected != nullptr);
  EXPECT_EQ(found, expected != nullptr ? expected : kSentinel);
  // The process decides: no image name is read.
  EXPECT_TRUE(standin::callsNamed("OpenProcess").empty());
}

const StartingBrowserCase kStartingBrowserCases[] = {
    {"its window in front", [](HWND starter) { return starter; }},
    {"its popup in front: the frame",
     [](HWND starter) {
       standin::addOwnedWindow(starter, kPopupRect, true);
       return starter;
     }},
    {"another window of its own in front",
     [](HWND starter) {
       // Same process, different frame: the window in front is expected, not the one the process
       // id was taken from.
       const HWND second = standin::addWindowOf(starter, {200, 100, 1000, 700});
       standin::setForeground(second);
       return second;
     }},
    {"its process not to be opened: no image is asked for",
     [](HWND starter) {
       standin::refuseOpenProcess(standin::processOf(starter), true);
       return starter;
     }},
    {"a window of another program named chrome.exe",
     [](HWND) {
       // The name would be enough with kNotKnown; here the window's process is not the starter's,
       // so nothing is found.
       standin::setForeground(standin::addWindow(kChromePath, kBrowserRect));
       return HWND{};
     }},
    {"a popup of the chrome.exe window",
     [](HWND) {
       standin::addOwnedWindow(standin::addWindow(kChromePath, kBrowserRect), kPopupRect, true);
       return HWND{};
     }},
    {"its window minimised, and still in front",
     [](HWND starter) {
       standin::showWindow(starter, SW_SHOWMINIMIZED);
       return HWND{};
     }},
    {"its window invisible",
     [](HWND starter) {
       standin::setVisible(starter, false);
       return HWND{};
     }},
    {"a window no process owns",
     [](HWND) {
       standin::setForeground(standin::addOrphanWindow({0, 0, 10, 10}));
       return HWND{};
     }},
};
INSTANTIATE_TEST_SUITE_P(When, StartingBrowserWindowTest,
                         ::testing::ValuesIn(kStartingBrowserCases), CaseName{});

// A case named for its path's file name, letters and digits kept: "chrome_exe".
std::string fileNameOf(std::wstring_view path) {
  std::string name;
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // kept.
  for (const wchar_t c : path.substr(path.find_last_of(L'\\') + 1)) {
    const bool word =
        (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
    // gtest accepts only ASCII letters, digits and underscores in a case's name. The characters
    // kept are all ASCII, so the cast to char loses nothing.
    name += word ? static_cast<char>(c) : '_';
  }
  return name;
}

// Not started through a pipe's client end, the executable's name decides, from the names of
// the Chromium browsers that read the host's registration.
struct UnknownStarterCase {
  const wchar_t* path;
  bool found;
};

void PrintTo(const UnknownStarterCase& c, std::ostream* out) { *out << fileNameOf(c.path); }

class UnknownStarterTest : public ForegroundBrowserTest,
                           public ::testing::WithParamInterface<UnknownStarterCase> {};

TEST_P(UnknownStarterTest, UnknownStarterEachBrowsersImageNameCounts) {
  const UnknownStarterCase& c = GetParam();
  const HWND program = standin::addWindow(c.path, kBrowserRect);
  standin::setForeground(program);
  HWND found = kSentinel;
  EXPECT_EQ(findForegroundBrowserWindow(found, kNotKnown), c.found);
  EXPECT_EQ(found, c.found ? program : kSentinel);
  EXPECT_EQ(standin::openProcessHandles(), 0);
}

// Opera.exe is spelled with a capital and must still count.
const UnknownStarterCase kUnknownStarterCases[] = {
    {L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", true},
    {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", true},
    {L"C:\\Program Files\\BraveSoftware\\Brave-Browser\\Application\\brave.exe", true},
    {L"C:\\Users\\u\\AppData\\Local\\Vivaldi\\Application\\vivaldi.exe", true},
    {L"C:\\Users\\u\\AppData\\Local\\Programs\\Opera\\Opera.exe", true},
    {L"C:\\Tools\\Recorder\\player.exe", false},
};
INSTANTIATE_TEST_SUITE_P(With, UnknownStarterTest, ::testing::ValuesIn(kUnknownStarterCases),
                         [](const ::testing::TestParamInfo<UnknownStarterCase>& tested) {
                           // Names must be unique within the suite, so two rows may not share a
                           // file name, even in different folders.
                           return fileNameOf(tested.param.path);
                         });

}  // namespace
