#include "overlay/browser_window.h"

#include <gtest/gtest.h>

#include "overlay_fixture.h"

namespace {

class ForegroundBrowserTest : public OverlayTest {};

TEST_F(ForegroundBrowserTest, EveryFailingStepCountsAsNoBrowserWindow) {
  struct Case {
    const char* name;
    std::function<void(HWND)> arrange;  // given the browser window
    bool found;
  };
  const Case cases[] = {
      {"a visible browser in front", [](HWND) {}, true},
      {"no foreground window", [](HWND) { standin::setForeground(nullptr); }, false},
      {"invisible", [](HWND b) { standin::setVisible(b, false); }, false},
      {"minimised, and still in front",
       [](HWND b) { standin::showWindow(b, SW_SHOWMINIMIZED); }, false},
      {"restored after being minimised",
       [](HWND b) {
         standin::showWindow(b, SW_SHOWMINIMIZED);
         standin::showWindow(b, SW_RESTORE);
       },
       true},
      {"no owning process",
       [](HWND) { standin::setForeground(standin::addOrphanWindow({0, 0, 10, 10})); }, false},
      {"process cannot be opened",
       [](HWND b) { standin::refuseOpenProcess(standin::processOf(b), true); }, false},
      {"image name cannot be read",
       [](HWND b) { standin::failImageQuery(standin::processOf(b), true); }, false},
      {"another program",
       [](HWND) {
         standin::setForeground(standin::addWindow(L"C:\\Windows\\notepad.exe", kBrowserRect));
       },
       false},
  };
  const HWND sentinel = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x5e17));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange(browser);
    standin::clearCalls();
    HWND found = sentinel;
    EXPECT_EQ(findForegroundBrowserWindow(found), c.found);
    EXPECT_EQ(found, c.found ? browser : sentinel);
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
}

}  // namespace
