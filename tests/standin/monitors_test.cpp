// Monitors and DPI as the stand-in keeps them: which monitor a rectangle, point or window is
// on, what each reports, the DPI of windows, the visible frame, and the messages that tell a
// per-monitor-aware window that its DPI or the displays changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "test_window.h"

namespace {

// Each test sets up a fresh simulated desktop, arranges monitors and windows through the standin
// calls, then asks the Win32 functions about them and compares the answers with numbers worked out
// by hand. Handles come back in the order the monitors were given, so handles[i] stands for the
// i-th entry of kThree. For messages, a test window's handler writes what it receives into a log
// or list that the test reads after the move, drag or monitor change. Per-monitor awareness is
// switched on before the window is made, since a window of an unaware process is told nothing. The
// paint test at the end registers its own window class, as the class style is what it varies.
constexpr wchar_t kBrowserPath[] = L"C:\\Apps\\browser.exe";

// A 96 DPI primary with a task bar, a 144 DPI monitor to its right and a 192 DPI one to its
// left, above the origin.
const std::vector<standin::MonitorSpec> kThree = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
    {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 144},
    {{-2560, -200, 0, 1240}, {-2560, -200, 0, 1200}, 192},
};

// RECT has no equality operator, so EXPECT_EQ cannot compare two of them. A failed check through
// this function prints no coordinates unless the caller streams them.
bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The size has to be filled in before the call, as GetMonitorInfoW refuses a wrong one. The check
// is an EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one; after a failure the caller goes on with whatever is in the structure.
MONITORINFO infoOf(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  EXPECT_TRUE(GetMonitorInfoW(monitor, &info));
  return info;
}

TEST(Monitors, TheMonitorOfARectangleHasTheLargestShareOrComesByTheFlags) {
  prepareDesktop();
  standin::setMonitors(kThree);
  const std::vector<HMONITOR> handles = standin::monitors();
  // An ASSERT, because the handles are indexed below and a short vector would be read past its
  // end.
  ASSERT_EQ(handles.size(), 3u);
  struct Case {
    const char* name;
    RECT rect;
    DWORD flags;
    HMONITOR expected;
  };
  // The shares are set close to the border at x = 1920. From 1800 to 1950, 120 columns are on the
  // primary and 30 on the second; from 1850 to 2000 it is 70 against 80, so the second wins. For
  // the nearest monitor, x = 5000 is 1160 past the second's right edge but 3080 past the
  // primary's. The rectangle at y = 3000 is equally far below both, but also 820 columns left of
  // the second, so the primary is nearer.
  const Case cases[] = {
      {"inside the second", {2000, 100, 2100, 200}, MONITOR_DEFAULTTONULL, handles[1]},
      {"mostly on the primary", {1800, 100, 1950, 200}, MONITOR_DEFAULTTONULL, handles[0]},
      {"mostly on the second", {1850, 100, 2000, 200}, MONITOR_DEFAULTTONULL, handles[1]},
      {"negative coordinates", {-900, -150, -800, -100}, MONITOR_DEFAULTTONULL, handles[2]},
      {"off every monitor, null", {5000, 100, 5100, 200}, MONITOR_DEFAULTTONULL, nullptr},
      {"off every monitor, primary", {5000, 100, 5100, 200}, MONITOR_DEFAULTTOPRIMARY, handles[0]},
      {"off every monitor, nearest", {5000, 100, 5100, 200}, MONITOR_DEFAULTTONEAREST, handles[1]},
      {"below the primary, nearest",
       {1000, 3000, 1100, 3100},
       MONITOR_DEFAULTTONEAREST,
       handles[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MonitorFromRect(&c.rect, c.flags), c.expected);
  }
  // Right and bottom edges are exclusive: x = 1920 is already the second monitor's first column.
  // The point (-1, -1) is on the left monitor, which reaches up to y = -200, and (0, -300) is
  // above all three.
  EXPECT_EQ(MonitorFromPoint(POINT{1920, 0}, MONITOR_DEFAULTTONULL), handles[1]);
  EXPECT_EQ(MonitorFromPoint(POINT{-1, -1}, MONITOR_DEFAULTTONULL), handles[2]);
  EXPECT_EQ(MonitorFromPoint(POINT{0, -300}, MONITOR_DEFAULTTONULL), nullptr);
}

TEST(Monitors, AWindowIsOnTheMonitorOfItsRectangleAndAMinimisedOneOfItsRestoredPlace) {
  prepareDesktop();
  standin::setMonitors(kThree);
  const std::vector<HMONITOR> handles = standin::monitors();
  const HWND window = standin::addWindow(kBrowserPath, {2000, 100, 2800, 700});
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), handles[1]);
  standin::showWindow(window, SW_MINIMIZE);
  // MONITOR_DEFAULTTONULL leaves no fallback, so the second monitor can be the answer only if the
  // restored rectangle is used rather than wherever a minimised window is kept.
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), handles[1]);
  standin::closeWindow(window);
  // The flag picks a fallback for a window that is off the monitors, not for one that no longer
  // exists: a closed window gives null even when the primary is asked for.
  EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), nullptr);
}

TEST(Monitors, EachReportsItsRectangleWorkAreaAndDpiUntilItIsUnplugged) {
  prepareDesktop();
  standin::setMonitors(kThree);
  const std::vector<HMONITOR> handles = standin::monitors();
  const MONITORINFO primary = infoOf(handles[0]);
  EXPECT_TRUE(sameRect(primary.rcMonitor, {0, 0, 1920, 1080}));
  EXPECT_TRUE(sameRect(primary.rcWork, {0, 0, 1920, 1040}));
  EXPECT_EQ(primary.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(infoOf(handles[2]).dwFlags, 0u);
  UINT x = 0;
  UINT y = 0;
  ASSERT_EQ(GetDpiForMonitor(handles[1], MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_EQ(x, 144u);
  EXPECT_EQ(y, 144u);
  // The panel's own DPIs are not modelled, and fail rather than answer wrongly.
  EXPECT_TRUE(FAILED(GetDpiForMonitor(handles[1], MDT_RAW_DPI, &x, &y)));
  MONITORINFO wrongSize{};
  wrongSize.cbSize = sizeof(wrongSize) - 4;
  EXPECT_FALSE(GetMonitorInfoW(handles[0], &wrongSize));

  // The second monitor is unplugged and the primary's task bar moves: the primary keeps its
  // handle, the second's answers nothing any more.
  standin::setMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96}});
  ASSERT_EQ(standin::monitors().size(), 1u);
  EXPECT_EQ(standin::monitors()[0], handles[0]);
  EXPECT_TRUE(sameRect(infoOf(handles[0]).rcWork, {0, 0, 1920, 1080}));
  // Called directly rather than through infoOf, which expects success. The size is right here, so
  // the failure is due to the handle and not to the structure.
  MONITORINFO gone{};
  gone.cbSize = sizeof(gone);
  EXPECT_FALSE(GetMonitorInfoW(handles[1], &gone));
  EXPECT_TRUE(FAILED(GetDpiForMonitor(handles[1], MDT_EFFECTIVE_DPI, &x, &y)));
}

TEST(Monitors, TheSystemDpiIsASettingOfItsOwn) {
  prepareDesktop();
  // Set before the monitors and different from the primary's 96, so the test would notice if
  // setMonitors overwrote it or GetDpiForSystem read the primary's DPI.
  standin::setSystemDpi(120);
  standin::setMonitors(kThree);
  EXPECT_EQ(GetDpiForSystem(), 120u);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
}

TEST(GetDpiForWindow, AnotherProgramsWindowHasItsMonitorsDpiUnlessItIsNotAware) {
  prepareDesktop();
  standin::setMonitors(kThree);
  const HWND aware = standin::addWindow(kBrowserPath, {2000, 100, 2800, 700});
  // The same rectangle as the aware window, so the differing answers, 144 and 96, come from the
  // awareness setting alone.
  const HWND unaware = standin::addWindow(L"C:\\Apps\\old.exe", {2000, 100, 2800, 700});
  standin::setDpiUnaware(unaware);
  EXPECT_EQ(GetDpiForWindow(aware), 144u);
  EXPECT_EQ(GetDpiForWindow(unaware), 96u);
  standin::moveWindow(aware, {-1000, 100, -200, 700});
  EXPECT_EQ(GetDpiForWindow(aware), 192u);
}

TEST(DwmGetWindowAttribute, TheVisibleFrameLeavesOutTheInvisibleBordersOfASizableWindow) {
  prepareDesktop();
  standin::setMonitors(kThree);
  struct Case {
    const char* name;
    RECT rect;
    DWORD style;
    RECT frame;
  };
  // The border is 7 pixels at 96 DPI and grows with the monitor's DPI: 7 * 144 / 96 = 10.5, taken
  // as 11, and 14 at 192. So 2000 to 2800 becomes 2011 to 2789, and the bottom 650 becomes 639.
  // The top edge has no invisible border and stays put.
  const Case cases[] = {
      {"sizable at 96 DPI: 7 pixels left, right and bottom",
       {100, 50, 900, 650},
       WS_THICKFRAME,
       {107, 50, 893, 643}},
      {"sizable at 144 DPI: scaled", {2000, 50, 2800, 650}, WS_THICKFRAME, {2011, 50, 2789, 639}},
      {"sizable at 192 DPI", {-1000, 50, -200, 650}, WS_THICKFRAME, {-986, 50, -214, 636}},
      {"without a sizable frame: its rectangle", {100, 50, 900, 650}, 0, {100, 50, 900, 650}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND window = standin::addWindow(kBrowserPath, c.rect, c.style);
    RECT frame{};
    ASSERT_EQ(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame)),
              S_OK);
    EXPECT_TRUE(sameRect(frame, c.frame))
        << frame.left << ',' << frame.top << ',' << frame.right << ',' << frame.bottom;
  }
}

TEST(DwmGetWindowAttribute, FailsForAWindowThatIsGoneOrUnreadableOrWhereNotImplemented) {
  prepareDesktop();
  const HWND window = standin::addWindow(kBrowserPath, {100, 50, 900, 650}, WS_THICKFRAME);
  RECT frame{};
  // Four bytes cannot hold a RECT. Each condition in this test is undone before the next is set,
  // so that every failure has a single cause.
  EXPECT_TRUE(FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, 4)));
  standin::faults().frameBounds = true;
  EXPECT_EQ(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame)),
            E_NOTIMPL);
  standin::faults().frameBounds = false;
  standin::setRectReadable(window, false);
  EXPECT_TRUE(
      FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame))));
  standin::setRectReadable(window, true);
  standin::closeWindow(window);
  EXPECT_TRUE(
      FAILED(DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame))));
}

// What a window of ours was told of DPI changes, in order.
struct DpiLog {
  // One message as the handler saw it. The window's DPI is taken inside the handler because it
  // changes between the two messages, which a look afterwards could not show. For
  // WM_GETDPISCALEDSIZE the suggested rectangle stays empty.
  struct Entry {
    UINT message;
    UINT dpi;
    RECT suggested;  // WM_DPICHANGED's
    UINT windowDpi;  // GetDpiForWindow while handling it
  };
  std::vector<Entry> entries;
  SIZE answer{0, 0};  // what WM_GETDPISCALEDSIZE answers; none when 0
  // When false, the handler leaves the window at its old size, which shows that the move itself
  // does not resize it.
  bool followSuggestion = false;
};

// The handler holds the log by reference, so the log must outlive the window. That also lets a
// test assign a new DpiLog in the middle and have the same window go on writing to it.
TestWindow dpiLogging(DpiLog& log) {
  TestWindow test;
  test.handle = [&log](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_GETDPISCALEDSIZE) {
      log.entries.push_back({message, static_cast<UINT>(wParam), {}, GetDpiForWindow(window)});
      // FALSE leaves the size to be scaled in proportion; only after TRUE is the size written to
      // lParam used.
      if (log.answer.cx == 0) return FALSE;
      *reinterpret_cast<SIZE*>(lParam) = log.answer;
      return TRUE;
    }
    if (message == WM_DPICHANGED) {
      const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
      log.entries.push_back({message, LOWORD(wParam), suggested, GetDpiForWindow(window)});
      // SetWindowPos runs while WM_DPICHANGED is still being handled. The window already has the
      // new DPI by then, so this nested move must not start another round of messages; the tests
      // check that by expecting exactly two entries.
      if (log.followSuggestion) {
        SetWindowPos(window, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  };
  return test;
}

TEST(SetWindowPos, OntoAMonitorOfAnotherDpiTellsAPerMonitorAwareWindow) {
  prepareDesktop();
  standin::setMonitors(kThree);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  DpiLog log;
  TestWindow test = dpiLogging(log);
  const HWND window = createTestWindow(test);  // 100 by 40 at the origin: 96 DPI
  EXPECT_EQ(GetDpiForWindow(window), 96u);

  // Within the same DPI: nothing.
  SetWindowPos(window, nullptr, 500, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(log.entries.empty());

  // Onto the 144 DPI monitor: asked for its size while still at 96, then told, with the size it
  // proposed at the corner it moved to.
  log.answer = SIZE{151, 61};
  SetWindowPos(window, nullptr, 2000, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].message, WM_GETDPISCALEDSIZE);
  EXPECT_EQ(log.entries[0].dpi, 144u);
  EXPECT_EQ(log.entries[0].windowDpi, 96u);
  EXPECT_EQ(log.entries[1].message, WM_DPICHANGED);
  EXPECT_EQ(log.entries[1].dpi, 144u);
  EXPECT_EQ(log.entries[1].windowDpi, 144u);
  EXPECT_TRUE(sameRect(log.entries[1].suggested, {2000, 300, 2151, 361}));
  // Nothing is resized unless the window does it.
  const RECT after = standin::windowRecord(window).rect;
  EXPECT_TRUE(sameRect(after, {2000, 300, 2100, 340}));

  // Without an answer the proposal scales the window's size; following it moves nothing again.
  log = DpiLog{};
  // The window is still 100 by 40 but now goes from 144 to 192 DPI, a factor of 4/3: 133 by 53
  // after rounding down. The fresh log also cleared the earlier answer, so the handler returns
  // FALSE.
  log.followSuggestion = true;
  SetWindowPos(window, nullptr, -1000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_TRUE(sameRect(log.entries[1].suggested, {-1000, 0, -1000 + 133, 53}));
  EXPECT_TRUE(sameRect(standin::windowRecord(window).rect, {-1000, 0, -867, 53}));
  EXPECT_EQ(GetDpiForWindow(window), 192u);
}

// The same move as in the test above, without the awareness call: the window keeps reporting 96
// although it now lies on the 144 DPI monitor.
TEST(SetWindowPos, AWindowOfAProcessThatIsNotPerMonitorAwareIsToldNothing) {
  prepareDesktop();
  standin::setMonitors(kThree);
  DpiLog log;
  TestWindow test = dpiLogging(log);
  const HWND window = createTestWindow(test);
  SetWindowPos(window, nullptr, 2000, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(GetDpiForWindow(window), 96u);
}

TEST(MoveLoop, DraggedOntoAMonitorOfAnotherDpiTheSuggestionKeepsThePointerInPlace) {
  prepareDesktop();
  standin::setMonitors(kThree);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  DpiLog log;
  log.followSuggestion = true;
  TestWindow test = dpiLogging(log);
  // The capture copies the logging handler before the assignment replaces it. Captured by
  // reference, inner would be this lambda itself and would call itself without end.
  test.handle = [inner = test.handle](HWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam) -> LRESULT {
    // The whole window is a caption, to be dragged.
    if (message == WM_NCHITTEST) return HTCAPTION;
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return inner(window, message, wParam, lParam);
  };
  const HWND window = CreateWindowExW(WS_EX_NOACTIVATE, kTestClass, L"", WS_POPUP, 1700, 500, 100,
                                      40, nullptr, nullptr, nullptr, &test);
  ShowWindow(window, SW_SHOWNA);
  standin::press(POINT{1750, 520});  // the window's middle
  ASSERT_TRUE(standin::inMoveLoop());
  standin::dragTo(POINT{2150, 520});  // the window now at (2100, 500), on the 144 DPI monitor
  ASSERT_EQ(log.entries.size(), 2u);
  // 150 by 60 with the pointer at the same point of it: half way across, half way down.
  EXPECT_TRUE(sameRect(log.entries[1].suggested, {2075, 490, 2225, 550}));
  EXPECT_TRUE(sameRect(standin::windowRecord(window).rect, {2075, 490, 2225, 550}));
  // The loop goes on from there at the new size.
  standin::dragTo(POINT{2250, 620});
  EXPECT_TRUE(sameRect(standin::windowRecord(window).rect, {2175, 590, 2325, 650}));
  standin::release(POINT{2250, 620});
  EXPECT_EQ(log.entries.size(), 2u);
}

TEST(SetMonitors, TellsTheHostsWindowsOfTheirDpiTheDisplayAndTheWorkArea) {
  prepareDesktop();
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::vector<std::string> told;
  TestWindow test;
  test.handle = [&told](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_DPICHANGED) told.push_back("dpi " + std::to_string(LOWORD(wParam)));
    // WM_DISPLAYCHANGE packs the new width into the low word of lParam and the height into the
    // high word.
    if (message == WM_DISPLAYCHANGE) {
      told.push_back("display " + std::to_string(LOWORD(static_cast<WPARAM>(lParam))) + "x" +
                     std::to_string(HIWORD(static_cast<WPARAM>(lParam))));
    }
    // WM_SETTINGCHANGE announces many kinds of settings; wParam tells which one, so others are not
    // listed.
    if (message == WM_SETTINGCHANGE && wParam == SPI_SETWORKAREA) told.push_back("work area");
    return DefWindowProcW(window, message, wParam, lParam);
  };
  createTestWindow(test);
  // The primary's scale goes to 150 %, and a task bar takes its bottom.
  standin::setMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144}});
  EXPECT_EQ(told, (std::vector<std::string>{"dpi 144", "display 1920x1080", "work area"}));
  told.clear();
  // The same again tells only of the display.
  standin::setMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144}});
  EXPECT_EQ(told, (std::vector<std::string>{"display 1920x1080"}));
}

class Resizing : public ::testing::TestWithParam<UINT> {};

TEST_P(Resizing, AWindowWhoseClassRedrawsOnSizeNeedsAPaint) {
  standin::resetDesktop();
  int paints = 0;
  TestWindow test;
  test.handle = [&paints](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // The message still goes on to DefWindowProcW, which validates the window. Left invalid, it
    // would be sent WM_PAINT again and again, and the count would mean nothing.
    if (message == WM_PAINT) ++paints;
    return DefWindowProcW(window, message, wParam, lParam);
  };
  const UINT style = GetParam();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = style;
  windowClass.lpfnWndProc = testWindowProc;
  windowClass.lpszClassName = kTestClass;
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  const HWND window = createTestWindow(test);
  // Runs what the window's thread has to do, up to a timer that falls due after any paint.
  const auto runPending = [window] {
    // GetMessageW blocks when nothing is pending, so the timer is what ends the loop. WM_PAINT is
    // handed out ahead of WM_TIMER, hence a due paint is counted before the loop stops. The timer
    // repeats, so it is killed afterwards.
    SetTimer(window, 7, 0, nullptr);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER) {
      DispatchMessageW(&msg);
    }
    KillTimer(window, 7);
  };
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  runPending();
  ASSERT_EQ(paints, 1);  // the first paint after it was shown
  // Both width and height grow, from 100 by 40 to 150 by 60, so either redraw style would be
  // enough to invalidate the window. With style 0 the count stays at 1.
  SetWindowPos(window, nullptr, 0, 0, 150, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  runPending();
  EXPECT_EQ(paints, style == 0 ? 1 : 2);
}

// gtest accepts only letters, digits and underscores in these generated names, and they must
// differ from each other.
INSTANTIATE_TEST_SUITE_P(ClassStyle, Resizing, ::testing::Values(0u, UINT{CS_HREDRAW | CS_VREDRAW}),
                         [](const ::testing::TestParamInfo<UINT>& tested) {
                           return tested.param == 0 ? "no_redraw" : "redraw_on_size";
                         });

}  // namespace
