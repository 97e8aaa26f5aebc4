// The indicator at every scale and on every screen: sized, placed and kept for the DPI and the
// work area of the monitor the browser window is on, measured from the frame the user sees, and
// never off the screen; following the system when it tells of a new DPI or of changed displays.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "overlay/position_store.h"
#include "overlay_fixture.h"
#include "support/case_name.h"

namespace {

using Monitors = std::vector<standin::MonitorSpec>;

const Monitors kOneAt(UINT dpi) { return {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, dpi}}; }
// A 96 DPI primary and a 144 DPI monitor to its right.
const Monitors kSideBySide = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96},
                              {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, 144}};
// A 96 DPI primary with a task bar, and a 192 DPI monitor to its left, reaching above it.
const Monitors kLeftAt200 = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
                             {{-2560, -200, 0, 1240}, {-2560, -200, 0, 1240}, 192}};

std::string text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

class ScreensTest : public OverlayTest {
 protected:
  void SetUp() override {
    state = OverlayState{};
    OverlayTest::SetUp();
  }
  // A browser window of another program at `rect`, brought to the front.
  HWND browserAt(RECT rect, DWORD style = 0) {
    const HWND added = standin::addWindow(kChromePath, rect, style);
    standin::setForeground(added);
    return added;
  }
  // A recording armed and shown over the browser window in front.
  LRESULT show() {
    hide();
    return updateAll();
  }
  // Hidden by another program in front, then shown again over `window`.
  LRESULT showAgainOver(HWND browserWindow) {
    standin::setForeground(standin::addWindow(L"C:\\Windows\\notepad.exe", {0, 0, 300, 200}));
    tick();
    standin::setForeground(browserWindow);
    return updateAll();
  }
  std::string shownAt() const { return state.shown ? text(indicatorRect()) : "hidden"; }
  // The height the label's font was made with.
  std::int64_t fontHeight() const {
    for (const standin::Call& call : standin::callsNamed("CreateFontW")) {
      if (call.result == standin::handleId(state.font)) return call.args[0];
    }
    return 0;
  }
  // The region the window last got, as CreateRoundRectRgn was asked for it.
  std::vector<std::int64_t> lastRegion() const {
    const auto regions = standin::callsNamed("CreateRoundRectRgn");
    return regions.empty() ? std::vector<std::int64_t>{} : regions.back().args;
  }
  // The system's move loop from the pill's middle, released `by` further on.
  void drag(POINT by) {
    const POINT grip = pillCentre();
    standin::press(grip);
    ASSERT_TRUE(standin::inMoveLoop());
    const POINT to{grip.x + by.x, grip.y + by.y};
    standin::dragTo(to);
    standin::release(to);
  }
};

struct ScaleCase {
  UINT dpi;
  const char* shown;  // over the browser (100, 50, 900, 650)
  std::int64_t font;
  const char* dropped;  // past the browser's bottom right corner
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.dpi << " DPI"; }

class ScaleTest : public ScreensTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleTest, OnEachScaleThePillItsFontPlaceAndMarginAreScaled) {
  const ScaleCase& c = GetParam();
  standin::setMonitors(kOneAt(c.dpi));
  standin::setForeground(browser);
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), c.shown);
  EXPECT_EQ(state.dpi, c.dpi);
  EXPECT_EQ(fontHeight(), c.font);
  EXPECT_EQ(lastRegion(), (std::vector<std::int64_t>{0, 0, state.width + 1, state.height + 1,
                                                     state.height, state.height}));
  drag(POINT{2000, 2000});
  EXPECT_EQ(shownAt(), c.dropped);
  const std::optional<POINT> saved = loadSavedPosition();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(text(RECT{saved->x, saved->y, saved->x + state.width, saved->y + state.height}),
            c.dropped);
}

const ScaleCase kScaleCases[] = {
    {96, "758,138 118x44", -17, "774,598 118x44"},
    {120, "722,160 148x55", -22, "742,585 148x55"},
    {144, "687,182 177x66", -26, "711,572 177x66"},
    {192, "616,226 236x88", -35, "648,546 236x88"},
};
INSTANTIATE_TEST_SUITE_P(At, ScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& tested) {
                           return "dpi_" + std::to_string(tested.param.dpi);
                         });

TEST_F(ScreensTest, ThePillFollowsTheBrowsersMonitorNotTheSystemDpi) {
  // Start-up at a system DPI of 144 sizes the pill for it.
  destroyIndicatorWindow(state);
  state = OverlayState{};
  state.channelKey = kChannelKey;
  state.desktopEvents = &desktopEvents;
  standin::setSystemDpi(144);
  window = createIndicatorWindow(GetModuleHandleW(nullptr), state, GetDpiForSystem());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(state.width, 177);
  standin::setMonitors(kSideBySide);
  const HWND left = browserAt({100, 50, 900, 650});
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), "758,138 118x44");
  // Recorded again after the window moved to the 144 DPI monitor.
  update(false, false, false);
  standin::moveWindow(left, {2020, 50, 2820, 650});
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), "2607,182 177x66");
  // Where the browser's own window is not per-monitor aware, the monitor still decides.
  standin::setDpiUnaware(left);
  ASSERT_EQ(showAgainOver(left), 1);
  EXPECT_EQ(shownAt(), "2607,182 177x66");
}

TEST_F(ScreensTest, TheFontIsMadeAnewOnlyWhenTheDpiChangesAndTheOldOneGoesOnce) {
  standin::setMonitors(kSideBySide);
  const HWND left = browserAt({100, 50, 900, 650});
  const HFONT atStart = state.font;
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(state.font, atStart);  // made for 96 DPI at start-up already
  const HWND right = browserAt({2020, 50, 2820, 650});
  update(false, false, false);
  ASSERT_EQ(show(), 1);
  const HFONT at144 = state.font;
  EXPECT_NE(at144, atStart);
  EXPECT_EQ(standin::deleteCount(atStart), 1);
  standin::clearCalls();
  ASSERT_EQ(showAgainOver(right), 1);
  EXPECT_TRUE(standin::callsNamed("CreateFontW").empty());
  EXPECT_EQ(state.font, at144);
  update(false, false, false);
  standin::setForeground(left);
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(standin::deleteCount(at144), 1);
  EXPECT_EQ(fontHeight(), -17);
  // Painting draws the label with the font now in place.
  standin::clearCalls();
  SendMessageW(window, WM_PAINT, 0, 0);
  const auto label = standin::callsNamed("DrawTextW");
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].dc.font, standin::handleId(state.font));
}

TEST_F(ScreensTest, ShownOnAMonitorOfAnotherScaleItArrivesMadeForIt) {
  standin::setMonitors(kSideBySide);
  browserAt({2020, 50, 2820, 650});
  hide();
  standin::clearCalls();
  ASSERT_EQ(updateAll(), 1);
  // The system tells the window of the new DPI while placement shows it; one move does it all.
  const auto moves = standin::callsNamed("SetWindowPos");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].args, (std::vector<std::int64_t>{
                               standin::handleId(window), standin::handleId(HWND_TOPMOST), 2607,
                               182, 177, 66, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER}));
  EXPECT_EQ(GetDpiForWindow(window), 144u);
  EXPECT_EQ(standin::callsNamed("CreateFontW").size(), 1u);
}

struct VisibleFrameCase {
  const char* name;
  Monitors monitors;
  RECT browser;
  DWORD style;
  const char* shown;
};

void PrintTo(const VisibleFrameCase& c, std::ostream* out) { *out << c.name; }

class VisibleFrameTest : public ScreensTest,
                         public ::testing::WithParamInterface<VisibleFrameCase> {};

TEST_P(VisibleFrameTest, PlacedInTheVisibleFrameWithinTheWorkAreaAndNeverOffTheScreen) {
  const VisibleFrameCase& c = GetParam();
  standin::setMonitors(c.monitors);
  browserAt(c.browser, c.style);
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), c.shown);
}

const VisibleFrameCase kVisibleFrameCases[] = {
    {"sizable: measured from the visible frame, 7 pixels in",
     kOneAt(96),
     {100, 50, 900, 650},
     WS_THICKFRAME,
     "751,138 118x44"},
    {"past the right edge of a 1280x800 screen at 144 DPI",
     {{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 144}},
     {900, 100, 1700, 600},
     0,
     "1067,232 177x66"},
    {"all but a strip past the right edge: the work area wins",
     kOneAt(96),
     {1890, 100, 2690, 700},
     0,
     "1794,188 118x44"},
    {"past the bottom, into the task bar", kLeftAt200, {100, 1000, 900, 1600}, 0, "758,988 118x44"},
    {"wholly on a monitor left of the primary, at 192 DPI",
     kLeftAt200,
     {-2000, 0, -800, 900},
     0,
     "-1084,176 236x88"},
    {"mostly on the second monitor",
     kSideBySide,
     {1500, 50, 2700, 650},
     WS_THICKFRAME,
     "2476,182 177x66"},
    {"maximised: its frame reaches past the monitor",
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 144}},
     {-11, -11, 1931, 1043},
     WS_THICKFRAME,
     "1707,132 177x66"},
    {"off every screen: the nearest one's work area",
     kOneAt(96),
     {3000, 100, 3800, 700},
     0,
     "1778,88 118x44"},
};
INSTANTIATE_TEST_SUITE_P(With, VisibleFrameTest, ::testing::ValuesIn(kVisibleFrameCases),
                         CaseName{});

struct UnmeasuredWindowCase {
  const char* name;
  bool rectReadable;
  bool frameBounds;  // the window manager answers
  const char* shown;
};

void PrintTo(const UnmeasuredWindowCase& c, std::ostream* out) { *out << c.name; }

class UnmeasuredWindowTest : public ScreensTest,
                             public ::testing::WithParamInterface<UnmeasuredWindowCase> {};

TEST_P(UnmeasuredWindowTest, WhereTheWindowCannotBeMeasuredThePrimaryMonitorDecides) {
  const UnmeasuredWindowCase& c = GetParam();
  standin::setMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 144},
                        {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 96}});
  const HWND right = browserAt({2100, 0, 2920, 700}, WS_THICKFRAME);
  standin::setRectReadable(right, c.rectReadable);
  standin::faults().frameBounds = !c.frameBounds;
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), c.shown);
}

const UnmeasuredWindowCase kUnmeasuredWindowCases[] = {
    // The browser is on the 96 DPI monitor to the right of a 144 DPI primary with a task bar.
    {"no rectangle at all: the primary's work area and DPI", false, true, "1707,132 177x66"},
    {"no visible frame (an older system): the window's rectangle", true, false, "2778,88 118x44"},
};
INSTANTIATE_TEST_SUITE_P(When, UnmeasuredWindowTest, ::testing::ValuesIn(kUnmeasuredWindowCases),
                         CaseName{});

TEST_F(ScreensTest, DraggedOntoAMonitorOfAnotherScaleItTakesItsSizeUnderThePointer) {
  standin::setMonitors(kSideBySide);
  const HWND left = browserAt({1000, 50, 1900, 650});
  ASSERT_EQ(show(), 1);
  ASSERT_EQ(shownAt(), "1758,138 118x44");  // centre (1817, 160)
  // Another program in front: the drop is not clamped, and the pill stays where it went.
  standin::setForeground(standin::addWindow(L"C:\\Windows\\notepad.exe", {0, 0, 300, 200}));
  drag(POINT{400, 100});
  // At (2158, 238) it is mostly on the 144 DPI monitor: 177 by 66, the pointer (2217, 260)
  // still over its middle.
  EXPECT_EQ(text(indicatorRect()), "2128,227 177x66");
  EXPECT_EQ(state.dpi, 144u);
  std::optional<POINT> saved = loadSavedPosition();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->x, 2128);
  EXPECT_EQ(saved->y, 227);

  // Dragged back over the browser in front, mostly onto the 96 DPI monitor, and dropped past the
  // browser's right edge: 118 by 44 again under the pointer (1916, 260), then clamped into the
  // browser.
  standin::setForeground(left);
  drag(POINT{-300, 0});
  EXPECT_EQ(text(indicatorRect()), "1774,238 118x44");
  saved = loadSavedPosition();
  EXPECT_EQ(saved->x, 1774);
  EXPECT_EQ(state.dpi, 96u);
}

TEST_F(ScreensTest, ADropOverTheBrowserTakesTheSizeForTheBrowsersMonitor) {
  standin::setMonitors(kSideBySide);
  // Mostly on the 96 DPI monitor, reaching onto the 144 DPI one.
  browserAt({1000, 50, 2200, 650});
  ASSERT_EQ(show(), 1);
  ASSERT_EQ(shownAt(), "1778,138 118x44");
  // Dropped over the part of the browser on the 144 DPI monitor, where it took that size: the
  // drop keeps it inside the browser on its own monitor, at 96 DPI, the pointer's height kept.
  drag(POINT{250, 0});
  EXPECT_EQ(shownAt(), "1794,127 118x44");
  EXPECT_EQ(GetDpiForWindow(window), 96u);
}

struct DisplayChangeCase {
  const char* name;
  Monitors before;
  RECT browser;
  Monitors after;
  const char* shown;  // after the change
};

void PrintTo(const DisplayChangeCase& c, std::ostream* out) { *out << c.name; }

class DisplayChangeTest : public ScreensTest,
                          public ::testing::WithParamInterface<DisplayChangeCase> {};

TEST_P(DisplayChangeTest, ADisplayChangeThatLeavesThePillOffTheScreensBringsItBack) {
  const DisplayChangeCase& c = GetParam();
  standin::setMonitors(c.before);
  browserAt(c.browser);
  ASSERT_EQ(show(), 1);
  standin::setMonitors(c.after);
  EXPECT_EQ(shownAt(), c.shown);
  EXPECT_EQ(GetForegroundWindow() == window, false);
  EXPECT_TRUE(standin::zOrder().front() == window);
}

const DisplayChangeCase kDisplayChangeCases[] = {
    {"the monitor under it unplugged",
     kSideBySide,
     {2020, 50, 2820, 650},
     kOneAt(96),
     "1794,182 118x44"},
    {"the task bar grown over it",
     kOneAt(96),
     {100, 900, 900, 1080},
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 960}, 96}},
     "758,908 118x44"},
    {"a change that leaves it on the screen",
     kSideBySide,
     {100, 50, 900, 650},
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}},
     "758,138 118x44"},
};
INSTANTIATE_TEST_SUITE_P(After, DisplayChangeTest, ::testing::ValuesIn(kDisplayChangeCases),
                         CaseName{});

TEST_F(ScreensTest, TheScaleOfItsMonitorChangingResizesItInPlace) {
  standin::setMonitors(kOneAt(96));
  standin::setForeground(browser);
  ASSERT_EQ(show(), 1);
  standin::setMonitors(kOneAt(144));
  EXPECT_EQ(shownAt(), "758,138 177x66");
  EXPECT_EQ(fontHeight(), -26);
}

TEST_F(ScreensTest, AnotherProgramsDpiMessagesChangeNothing) {
  standin::setMonitors(kSideBySide);
  standin::setForeground(browser);
  ASSERT_EQ(show(), 1);
  const std::string before = shownAt();
  // A change to a DPI the system did not give the window, sent or posted by another program.
  RECT junk{5000, 5000, 5001, 5001};
  for (const WPARAM dpi : {MAKEWPARAM(144, 144), MAKEWPARAM(96, 96), MAKEWPARAM(0, 0)}) {
    SendMessageW(window, WM_DPICHANGED, dpi, reinterpret_cast<LPARAM>(&junk));
  }
  EXPECT_EQ(shownAt(), before);
  EXPECT_EQ(state.dpi, 96u);
  // The size the system asks for comes from the window's own thread only.
  SIZE asked{1, 1};
  struct Ask {
    HWND window;
    SIZE* asked;
    LRESULT answer;
  } ask{window, &asked, -1};
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID raw) -> DWORD {
        auto* a = static_cast<Ask*>(raw);
        a->answer =
            SendMessageW(a->window, WM_GETDPISCALEDSIZE, 144, reinterpret_cast<LPARAM>(a->asked));
        PostMessageW(a->window, WM_APP + 0x100, 0, 0);
        return 0;
      },
      &ask, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_APP + 0x100) {
    DispatchMessageW(&msg);
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(ask.answer, FALSE);
  EXPECT_EQ(asked.cx, 1);
  // Asked by the system, on its own thread, it proposes its size at that DPI.
  EXPECT_EQ(SendMessageW(window, WM_GETDPISCALEDSIZE, 144, reinterpret_cast<LPARAM>(&asked)), TRUE);
  EXPECT_EQ(asked.cx, 177);
  EXPECT_EQ(asked.cy, 66);
}

}  // namespace
