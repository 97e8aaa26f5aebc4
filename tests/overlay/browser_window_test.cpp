/*
 * Checks how the foreground window is resolved to a browser frame, and that a failing step on the
 * way means no browser window. A row arranges the desktop, calls findForegroundBrowserWindow()
 * once and compares the result with what it expects. The log of system calls is then searched for
 * how the process was opened and its image name read.
 */
#include "overlay/browser_window.h"

#include <gtest/gtest.h>

#include "overlay_fixture.h"

namespace {

class ForegroundBrowserTest : public OverlayTest {};

TEST_F(ForegroundBrowserTest, EveryFailingStepCountsAsNoBrowserWindow) {
  struct Case {
    const char* name;
    // Receives the frame as a parameter because SetUp() makes the desktop anew for each row, after
    // this table has been built.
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
         // Minimising must not leave a lasting mark: after the restore the same window counts
         // again.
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
      // The browser's popups and bubbles are windows of their own, owned by the frame.
      {"its popup in front", [](HWND b) { standin::addOwnedWindow(b, kPopupRect, true); }, true},
      {"a popup of its popup in front",
       [](HWND b) {
         // The inner call returns the popup that owns the outer one, so two owner steps lead from
         // the front window to the frame.
         standin::addOwnedWindow(standin::addOwnedWindow(b, kPopupRect, true), kPopupRect, true);
       },
       true},
      {"its menu open, the frame in front",
       [](HWND b) { standin::addOwnedWindow(b, kPopupRect, false); }, true},
      {"its popup in front of the frame, which is invisible",
       [](HWND b) {
         // The popup itself is in front and visible. The row fails because the frame it leads to
         // is not, so visibility has to be tested on the frame.
         standin::setVisible(b, false);
         standin::addOwnedWindow(b, kPopupRect, true);
       },
       false},
      {"a popup of another program in front",
       [](HWND) {
         // Here the owner leads to a frame of another program, so being an owned popup is not
         // enough by itself.
         const HWND notepad = standin::addWindow(L"C:\\Windows\\notepad.exe", kBrowserRect);
         standin::addOwnedWindow(notepad, kPopupRect, true);
       },
       false},
  };
  // A value no window has, to tell an untouched output from one set to null: on failure the
  // caller's handle must stay as it was.
  const HWND sentinel = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x5e17));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run again for each row, so that a refused process or a hidden frame from the row before does
    // not carry over.
    SetUp();
    c.arrange(browser);
    // Cleared after arranging, so the checks below see only the calls of the function under test.
    standin::clearCalls();
    HWND found = sentinel;
    EXPECT_EQ(findForegroundBrowserWindow(found), c.found);
    EXPECT_EQ(found, c.found ? browser : sentinel);
    // Holds for the failing rows too: the row whose image name cannot be read must still close the
    // process it opened.
    EXPECT_EQ(standin::openProcessHandles(), 0);
    // A row that fails before the process is opened has no such call, and the loop then checks
    // nothing.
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
