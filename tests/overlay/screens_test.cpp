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

// The places below are written from the indicator's own figures
// (overlay/rules/indicator_geometry.h): its size and distances at each DPI.

// The indicator at (x, y) with its size at `dpi`, as text.
std::string placedAt(LONG x, LONG y, UINT dpi) {
  const IndicatorSize size = indicatorSizeForDpi(dpi);
  return text(RECT{x, y, x + size.width, y + size.height});
}

// Its default place over `frame` at `dpi`, before any clamp.
POINT defaultOver(const RECT& frame, UINT dpi) {
  return POINT{frame.right - indicatorSizeForDpi(dpi).width - indicatorInsets(dpi).rightInset,
               frame.top + indicatorInsets(dpi).topInset};
}

std::string shownByDefault(const RECT& frame, UINT dpi) {
  const POINT corner = defaultOver(frame, dpi);
  return placedAt(corner.x, corner.y, dpi);
}

// The farthest right and down its corner goes inside `r`, keeping the margin, at `dpi`.
LONG rightmostIn(const RECT& r, UINT dpi) {
  return r.right - indicatorSizeForDpi(dpi).width - indicatorInsets(dpi).margin;
}
LONG lowestIn(const RECT& r, UINT dpi) {
  return r.bottom - indicatorSizeForDpi(dpi).height - indicatorInsets(dpi).margin;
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
    const POINT grip = indicatorCentre();
    standin::press(grip);
    ASSERT_TRUE(standin::inMoveLoop());
    const POINT to{grip.x + by.x, grip.y + by.y};
    standin::dragTo(to);
    standin::release(to);
  }
};

struct ScaleCase {
  UINT dpi;
  std::int64_t font;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.dpi << " DPI"; }

class ScaleTest : public ScreensTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleTest, OnEachScaleTheIndicatorItsFontPlaceAndMarginAreScaled) {
  const ScaleCase& c = GetParam();
  standin::setMonitors(kOneAt(c.dpi));
  standin::setForeground(browser);
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), shownByDefault(kBrowserRect, c.dpi));
  EXPECT_EQ(state.dpi, c.dpi);
  EXPECT_EQ(fontHeight(), c.font);
  EXPECT_EQ(lastRegion(), (std::vector<std::int64_t>{0, 0, state.width + 1, state.height + 1,
                                                     state.height, state.height}));
  // Past the browser's bottom right corner.
  drag(POINT{2000, 2000});
  const std::string dropped =
      placedAt(rightmostIn(kBrowserRect, c.dpi), lowestIn(kBrowserRect, c.dpi), c.dpi);
  EXPECT_EQ(shownAt(), dropped);
  const std::optional<POINT> saved = loadSavedPosition();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(text(RECT{saved->x, saved->y, saved->x + state.width, saved->y + state.height}),
            dropped);
}

const ScaleCase kScaleCases[] = {{96, -17}, {120, -22}, {144, -26}, {192, -35}};
INSTANTIATE_TEST_SUITE_P(At, ScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& tested) {
                           return "dpi_" + std::to_string(tested.param.dpi);
                         });

TEST_F(ScreensTest, TheIndicatorFollowsTheBrowsersMonitorNotTheSystemDpi) {
  // Start-up at a system DPI of 144 sizes the pill for it.
  destroyIndicatorWindow(state);
  state = OverlayState{};
  state.channelKey = kChannelKey;
  state.desktopEvents = &desktopEvents;
  standin::setSystemDpi(144);
  window = createIndicatorWindow(GetModuleHandleW(nullptr), state, GetDpiForSystem());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(state.width, indicatorSizeForDpi(144).width);
  standin::setMonitors(kSideBySide);
  const HWND left = browserAt({100, 50, 900, 650});
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), shownByDefault(kBrowserRect, 96));
  // Recorded again after the window moved to the 144 DPI monitor.
  update(false, false, false);
  constexpr RECT kOnTheRight{2020, 50, 2820, 650};
  standin::moveWindow(left, kOnTheRight);
  ASSERT_EQ(show(), 1);
  EXPECT_EQ(shownAt(), shownByDefault(kOnTheRight, 144));
  // Where the browser's own window is not per-monitor aware, the monitor still decides.
  standin::setDpiUnaware(left);
  ASSERT_EQ(showAgainOver(left), 1);
  EXPECT_EQ(shownAt(), shownByDefault(kOnTheRight, 144));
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
  constexpr RECT kOnTheRight{2020, 50, 2820, 650};
  browserAt(kOnTheRight);
  hide();
  standin::clearCalls();
  ASSERT_EQ(updateAll(), 1);
  // The system tells the window of the new DPI while placement shows it; one move does it all.
  const auto moves = standin::callsNamed("SetWindowPos");
  ASSERT_EQ(moves.size(), 1u);
  const POINT corner = defaultOver(kOnTheRight, 144);
  const IndicatorSize size = indicatorSizeForDpi(144);
  EXPECT_EQ(moves[0].args,
            (std::vector<std::int64_t>{standin::handleId(window), standin::handleId(HWND_TOPMOST),
                                       corner.x, corner.y, size.width, size.height,
                                       SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER}));
  EXPECT_EQ(GetDpiForWindow(window), 144u);
  EXPECT_EQ(standin::callsNamed("CreateFontW").size(), 1u);
}

struct VisibleFrameCase {
  const char* name;
  Monitors monitors;
  RECT browser;
  DWORD style;
  std::string shown;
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

// The invisible resize borders of a sizable window: 7 pixels at 96 DPI, 11 at 144.
const VisibleFrameCase kVisibleFrameCases[] = {
    {"sizable: measured from the visible frame, 7 pixels in",
     kOneAt(96),
     {100, 50, 900, 650},
     WS_THICKFRAME,
     shownByDefault({107, 50, 893, 643}, 96)},
    {"past the right edge of a 1280x800 screen at 144 DPI",
     {{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 144}},
     {900, 100, 1700, 600},
     0,
     shownByDefault({900, 100, 1280, 600}, 144)},
    {"all but a strip past the right edge: the work area wins",
     kOneAt(96),
     {1890, 100, 2690, 700},
     0,
     placedAt(rightmostIn({0, 0, 1920, 1080}, 96), defaultOver({1890, 100, 1920, 700}, 96).y, 96)},
    {"past the bottom, into the task bar",
     kLeftAt200,
     {100, 1000, 900, 1600},
     0,
     placedAt(defaultOver({100, 1000, 900, 1040}, 96).x, lowestIn({0, 0, 1920, 1040}, 96), 96)},
    {"wholly on a monitor left of the primary, at 192 DPI",
     kLeftAt200,
     {-2000, 0, -800, 900},
     0,
     shownByDefault({-2000, 0, -800, 900}, 192)},
    {"mostly on the second monitor",
     kSideBySide,
     {1500, 50, 2700, 650},
     WS_THICKFRAME,
     shownByDefault({1920, 50, 2700 - 11, 650 - 11}, 144)},
    {"maximised: its frame reaches past the monitor",
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 144}},
     {-11, -11, 1931, 1043},
     WS_THICKFRAME,
     shownByDefault({0, 0, 1920, 1032}, 144)},
    {"off every screen: the nearest one's work area",
     kOneAt(96),
     {3000, 100, 3800, 700},
     0,
     shownByDefault({0, 0, 1920, 1080}, 96)},
};
INSTANTIATE_TEST_SUITE_P(With, VisibleFrameTest, ::testing::ValuesIn(kVisibleFrameCases),
                         CaseName{});

struct UnmeasuredWindowCase {
  const char* name;
  bool rectReadable;
  bool frameBounds;  // the window manager answers
  std::string shown;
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
    {"no rectangle at all: the primary's work area and DPI", false, true,
     shownByDefault({0, 0, 1920, 1032}, 144)},
    {"no visible frame (an older system): the window's rectangle", true, false,
     shownByDefault({2100, 0, 2920, 700}, 96)},
};
INSTANTIATE_TEST_SUITE_P(When, UnmeasuredWindowTest, ::testing::ValuesIn(kUnmeasuredWindowCases),
                         CaseName{});

TEST_F(ScreensTest, DraggedOntoAMonitorOfAnotherScaleItTakesItsSizeUnderThePointer) {
  standin::setMonitors(kSideBySide);
  constexpr RECT kNearTheEdge{1000, 50, 1900, 650};
  const HWND left = browserAt(kNearTheEdge);
  ASSERT_EQ(show(), 1);
  ASSERT_EQ(shownAt(), shownByDefault(kNearTheEdge, 96));
  // Another program in front: the drop is not clamped, and the indicator stays where it went.
  standin::setForeground(standin::addWindow(L"C:\\Windows\\notepad.exe", {0, 0, 300, 200}));
  const POINT grip = indicatorCentre();
  drag(POINT{400, 100});
  // Mostly on the 144 DPI monitor now: its size there, the pointer still over its middle.
  const POINT pointer{grip.x + 400, grip.y + 100};
  RECT r = indicatorRect();
  EXPECT_EQ(text(r), placedAt(r.left, r.top, 144));
  EXPECT_NEAR((r.left + r.right) / 2, pointer.x, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, pointer.y, 1);
  EXPECT_EQ(state.dpi, 144u);
  std::optional<POINT> saved = loadSavedPosition();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->x, r.left);
  EXPECT_EQ(saved->y, r.top);

  // Dragged back over the browser in front, mostly onto the 96 DPI monitor, and dropped past the
  // browser's right edge: its size at 96 DPI again under the pointer, then clamped into the
  // browser.
  standin::setForeground(left);
  drag(POINT{-300, 0});
  r = indicatorRect();
  EXPECT_EQ(text(r), placedAt(rightmostIn(kNearTheEdge, 96), r.top, 96));
  EXPECT_NEAR((r.top + r.bottom) / 2, pointer.y, 1);
  saved = loadSavedPosition();
  EXPECT_EQ(saved->x, rightmostIn(kNearTheEdge, 96));
  EXPECT_EQ(state.dpi, 96u);
}

TEST_F(ScreensTest, ADropOverTheBrowserTakesTheSizeForTheBrowsersMonitor) {
  standin::setMonitors(kSideBySide);
  // Mostly on the 96 DPI monitor, reaching onto the 144 DPI one.
  browserAt({1000, 50, 2200, 650});
  constexpr RECT kOnThePrimary{1000, 50, 1920, 650};
  ASSERT_EQ(show(), 1);
  ASSERT_EQ(shownAt(), shownByDefault(kOnThePrimary, 96));
  // Dropped over the part of the browser on the 144 DPI monitor, where it took that size, its
  // middle under the pointer: the drop keeps it inside the browser on its own monitor, at 96 DPI,
  // its top where the larger indicator's was.
  const POINT grip = indicatorCentre();
  drag(POINT{250, 0});
  const LONG top = grip.y - indicatorSizeForDpi(144).height / 2;
  const RECT r = indicatorRect();
  EXPECT_EQ(text(r), placedAt(rightmostIn(kOnThePrimary, 96), r.top, 96));
  EXPECT_NEAR(r.top, top, 1);
  EXPECT_EQ(GetDpiForWindow(window), 96u);
}

struct DisplayChangeCase {
  const char* name;
  Monitors before;
  RECT browser;
  Monitors after;
  std::string shown;  // after the change
};

void PrintTo(const DisplayChangeCase& c, std::ostream* out) { *out << c.name; }

class DisplayChangeTest : public ScreensTest,
                          public ::testing::WithParamInterface<DisplayChangeCase> {};

TEST_P(DisplayChangeTest, ADisplayChangeThatLeavesTheIndicatorOffTheScreensBringsItBack) {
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
    // Shown at 144 DPI, made for 96 once the monitor is gone, then kept on the one left.
    {"the monitor under it unplugged",
     kSideBySide,
     {2020, 50, 2820, 650},
     kOneAt(96),
     placedAt(rightmostIn({0, 0, 1920, 1080}, 96), defaultOver({2020, 50, 2820, 650}, 144).y, 96)},
    {"the task bar grown over it",
     kOneAt(96),
     {100, 900, 900, 1080},
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 960}, 96}},
     placedAt(defaultOver({100, 900, 900, 1080}, 96).x, lowestIn({0, 0, 1920, 960}, 96), 96)},
    {"a change that leaves it on the screen",
     kSideBySide,
     {100, 50, 900, 650},
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96}},
     shownByDefault({100, 50, 900, 650}, 96)},
};
INSTANTIATE_TEST_SUITE_P(After, DisplayChangeTest, ::testing::ValuesIn(kDisplayChangeCases),
                         CaseName{});

TEST_F(ScreensTest, TheScaleOfItsMonitorChangingResizesItInPlace) {
  standin::setMonitors(kOneAt(96));
  standin::setForeground(browser);
  ASSERT_EQ(show(), 1);
  standin::setMonitors(kOneAt(144));
  const POINT corner = defaultOver(kBrowserRect, 96);
  EXPECT_EQ(shownAt(), placedAt(corner.x, corner.y, 144));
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
  EXPECT_EQ(asked.cx, indicatorSizeForDpi(144).width);
  EXPECT_EQ(asked.cy, indicatorSizeForDpi(144).height);
}

}  // namespace
