#include "overlay/overlay_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "overlay/indicator_scale.h"
#include "overlay/position_store.h"
#include "overlay_fixture.h"
#include "support/case_name.h"

namespace {

using Args = std::vector<std::int64_t>;

class IndicatorWindowTest : public OverlayTest {
 protected:
  void showBound() {
    hide();
    ASSERT_EQ(updateAll(), 1);
  }
  // The system's move loop moves the window, then tells it the loop has ended.
  void dragTo(int x, int y) {
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // The move above is the test's own, so it is wiped from the log; a SetWindowPos recorded after
    // this is the drop handler's.
    standin::clearCalls();
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
  }
  // Empty when the value is absent or not a 4-byte REG_DWORD. Copying the bytes keeps the sign:
  // -50 is stored as 0xFFFFFFCE and comes back as -50.
  std::optional<std::int32_t> savedValue(const wchar_t* name) {
    const auto value = standin::registryValue(kPositionKey, name);
    if (!value || value->type != REG_DWORD || value->data.size() != 4) return std::nullopt;
    std::int32_t v = 0;
    std::memcpy(&v, value->data.data(), 4);
    return v;
  }
};

// HTCAPTION makes the whole window act as a title bar, so the system's own move loop drags it.
// MA_NOACTIVATE lets a click through without taking the focus. The 1 for WM_ERASEBKGND says that
// no erasing is needed, as painting fills the whole client area. WM_CLOSE is answered without
// destroying the window.
TEST_F(IndicatorWindowTest, AnswersOfTheFixedCases) {
  EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, 0), HTCAPTION);
  EXPECT_EQ(SendMessageW(window, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window));
}

// The window holds the address of the record, not a copy, so the record has to stay in place as
// long as the window lives.
TEST_F(IndicatorWindowTest, AttachesItsStateAtCreation) {
  EXPECT_EQ(state.window, window);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&state));
}

TEST_F(IndicatorWindowTest, OnlyTimerOneRunsPlacement) {
  showBound();
  // With no window in front, a placement pass has reason to hide the indicator, so a timer 2 that
  // leaves it shown proves that no pass ran.
  standin::setForeground(nullptr);
  tick(2);
  EXPECT_TRUE(state.shown);
  EXPECT_TRUE(state.targetWindowFocused);
  tick(1);
  EXPECT_FALSE(state.shown);
}

// The drawing calls of one paint, in order, with what each drew into.
std::vector<standin::Call> drawingCalls() {
  std::vector<standin::Call> drawing;
  for (const standin::Call& call : standin::calls()) {
    if (call.name == "FillRect" || call.name == "Ellipse" || call.name == "DrawTextW" ||
        call.name == "BitBlt") {
      drawing.push_back(call);
    }
  }
  return drawing;
}

// A call that was not made gives 0, not a read past the end.
std::int64_t resultOf(const std::string& name, std::size_t index = 0) {
  const auto named = standin::callsNamed(name);
  return index < named.size() ? named[index].result : 0;
}

struct PaintCase {
  const char* name;
  UINT dpi;    // what the indicator is made for
  SIZE size;   // its window's: painting fills whatever size the window has
  RECT dot;    // the circle's box
  RECT label;  // the label's box
};

void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.name; }

class IndicatorPaintTest : public IndicatorWindowTest,
                           public ::testing::WithParamInterface<PaintCase> {};

TEST_P(IndicatorPaintTest, PaintsTheIndicatorIntoTheMemoryBitmapAndCopiesItLast) {
  const PaintCase& c = GetParam();
  // Scaling comes first and the case's size after it, so that the case's size holds even where it
  // is not the one for the DPI, as with the pill 32 high at 96.
  scaleIndicator(state, c.dpi, indicatorSizeForDpi(c.dpi));
  SetWindowPos(window, nullptr, 0, 0, c.size.cx, c.size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Counted after scaling, so that objects made by it are not taken for leaks of the paint.
  const int liveBefore = standin::liveGdiObjects();
  standin::clearCalls();
  EXPECT_EQ(SendMessageW(window, WM_PAINT, 0, 0), 0);

  const auto brushes = standin::callsNamed("CreateSolidBrush");
  ASSERT_EQ(brushes.size(), 2u);
  // A COLORREF keeps red in its lowest byte: 17, 24, 39 is 0x11, 0x18, 0x27 and reads 0x271811.
  EXPECT_EQ(brushes[0].args[0], 0x271811);  // 17, 24, 39
  EXPECT_EQ(brushes[1].args[0], 0x4444EF);  // 239, 68, 68
  const std::int64_t background = brushes[0].result;
  const std::int64_t dotBrush = brushes[1].result;
  const std::int64_t windowDc = resultOf("BeginPaint");
  const std::int64_t memoryDc = resultOf("CreateCompatibleDC");
  const std::int64_t bitmap = resultOf("CreateCompatibleBitmap");
  const std::int64_t nullPen = resultOf("GetStockObject");
  EXPECT_EQ(standin::callsNamed("GetStockObject")[0].args, (Args{NULL_PEN}));
  // The bitmap is made from the window's context: one made from a new memory context would be
  // monochrome.
  EXPECT_EQ(standin::callsNamed("CreateCompatibleBitmap")[0].args,
            (Args{windowDc, c.size.cx, c.size.cy}));

  // What the user sees is the one copy, made last; everything before it went into the
  // memory bitmap, with the right objects selected at that moment.
  const auto drawing = drawingCalls();
  ASSERT_EQ(drawing.size(), 4u);
  const standin::Call& fill = drawing[0];
  const standin::Call& dot = drawing[1];
  const standin::Call& label = drawing[2];
  const standin::Call& copy = drawing[3];
  ASSERT_EQ(fill.name, "FillRect");
  ASSERT_EQ(dot.name, "Ellipse");
  ASSERT_EQ(label.name, "DrawTextW");
  ASSERT_EQ(copy.name, "BitBlt");
  for (const standin::Call* call : {&fill, &dot, &label}) {
    SCOPED_TRACE(call->name);
    EXPECT_EQ(call->args[0], memoryDc);
    EXPECT_TRUE(call->dc.memory);
    EXPECT_EQ(call->dc.bitmap, bitmap);
  }
  // dc, client rectangle, brush
  EXPECT_EQ(fill.args, (Args{memoryDc, 0, 0, c.size.cx, c.size.cy, background}));

  // At 44 high a third is 14 whole pixels, and (44 - 14) / 2 = 15, so the box runs from 15 to 29
  // both ways. The null pen leaves the circle without an outline.
  EXPECT_EQ(dot.args, (Args{memoryDc, c.dot.left, c.dot.top, c.dot.right, c.dot.bottom}));
  EXPECT_EQ(dot.dc.brush, dotBrush);
  EXPECT_EQ(dot.dc.pen, nullPen);

  // The dot's square is as wide as the window is high, so at 44 high the label starts at 44 + 2 =
  // 46 and ends at 118 - 12 = 106. Length -1 means that the text ends at its terminator.
  EXPECT_EQ(label.text, L"REC");
  // dc, length, label box, format (DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX)
  EXPECT_EQ(label.args,
            (Args{memoryDc, -1, c.label.left, c.label.top, c.label.right, c.label.bottom, 0x824}));
  EXPECT_EQ(label.dc.font, standin::handleId(state.font));
  EXPECT_EQ(label.dc.textColor, 0xFFFFFFu);
  EXPECT_EQ(label.dc.bkMode, TRANSPARENT);

  EXPECT_EQ(copy.args, (Args{windowDc, 0, 0, c.size.cx, c.size.cy, memoryDc, 0, 0, SRCCOPY}));
  EXPECT_FALSE(copy.dc.memory);

  // Every object made for this paint is gone again, each deleted once.
  EXPECT_EQ(standin::liveGdiObjects(), liveBefore);
  // GDI does not delete a bitmap while it is selected into a context, so it has to be out of the
  // memory context by then.
  EXPECT_EQ(standin::deleteCount(reinterpret_cast<HGDIOBJ>(dotBrush)), 1);
  EXPECT_EQ(standin::deleteCount(reinterpret_cast<HGDIOBJ>(bitmap)), 1);
  EXPECT_EQ(standin::callsNamed("EndPaint").size(), 1u);
}

// At 100 %, a pill lower than the proportional dot allows, at 150 % and at 200 %, where the
// label's fixed insets still leave it room: the dot a third of the height and centred (from 33
// pixels on; below, 10 pixels), the label from 2 pixels right of the dot's square to 12 short
// of the right end.
INSTANTIATE_TEST_SUITE_P(
    At, IndicatorPaintTest,
    ::testing::Values(PaintCase{"100_percent", 96, {118, 44}, {15, 15, 29, 29}, {46, 0, 106, 44}},
                      PaintCase{
                          "100_percent_32_high", 96, {118, 32}, {11, 11, 21, 21}, {34, 0, 106, 32}},
                      PaintCase{"150_percent", 144, {177, 66}, {22, 22, 44, 44}, {68, 0, 165, 66}},
                      PaintCase{"200_percent", 192, {236, 88}, {30, 30, 59, 59}, {90, 0, 224, 88}}),
    CaseName{});

// Without a context the paint stops before it makes its brushes, and the message is still answered
// 0.
TEST_F(IndicatorWindowTest, NoDeviceContextPaintsNothing) {
  standin::faults().beginPaint = true;
  standin::clearCalls();
  EXPECT_EQ(SendMessageW(window, WM_PAINT, 0, 0), 0);
  EXPECT_TRUE(standin::callsNamed("CreateSolidBrush").empty());
  EXPECT_TRUE(standin::callsNamed("BitBlt").empty());
}

struct BoundDropCase {
  const char* name;
  bool rectReadable;
  POINT drop;
  POINT expected;
};

void PrintTo(const BoundDropCase& c, std::ostream* out) { *out << c.name; }

class BoundDropTest : public IndicatorWindowTest,
                      public ::testing::WithParamInterface<BoundDropCase> {};

TEST_P(BoundDropTest, DropOverTheBoundBrowserInFrontIsClampedAndRemembered) {
  const BoundDropCase& c = GetParam();
  showBound();
  // Made unreadable only after binding, so that it is the drop, not the showing, that meets the
  // failure.
  standin::setRectReadable(browser, c.rectReadable);
  dragTo(c.drop.x, c.drop.y);
  const auto moves = standin::callsNamed("SetWindowPos");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].args,
            (Args{standin::handleId(window), standin::handleId(HWND_TOPMOST), c.expected.x,
                  c.expected.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER}));
  EXPECT_EQ(savedValue(L"X"), c.expected.x);
  EXPECT_EQ(savedValue(L"Y"), c.expected.y);
  EXPECT_TRUE(state.hasSavedPosition);
  EXPECT_EQ(state.savedX, c.expected.x);
  EXPECT_EQ(state.savedY, c.expected.y);
  EXPECT_EQ(standin::openRegistryKeys(), 0);
}

// The right limit is 900 - 118 - 8 = 774 and the bottom one 650 - 44 - 8 = 598. Without the
// browser's rectangle the screen of 1920 by 1080 sets them, at 1794 and 1028.
const BoundDropCase kBoundDropCases[] = {
    {"past the right edge", true, {850, 300}, {kRightmostLeft, 300}},
    {"past the bottom right corner",
     true,
     {1900, 1070},
     {kRightmostLeft, kBrowserRect.bottom - kIndicatorHeight96 - kEdgeMargin}},
    {"browser rectangle unreadable: into the primary screen",
     false,
     {1900, 1070},
     {1920 - kIndicatorWidth96 - kEdgeMargin, 1080 - kIndicatorHeight96 - kEdgeMargin}},
};
INSTANTIATE_TEST_SUITE_P(Dropped, BoundDropTest, ::testing::ValuesIn(kBoundDropCases), CaseName{});

struct UnboundDropCase {
  const char* name;
  bool bind;
  bool browserInFront;
};

void PrintTo(const UnboundDropCase& c, std::ostream* out) { *out << c.name; }

class UnboundDropTest : public IndicatorWindowTest,
                        public ::testing::WithParamInterface<UnboundDropCase> {};

// Clamping takes both a binding and the bound browser in front; each case lacks one. (-50, 2000)
// is far outside the browser, so a clamp would show in the saved values as well as in the log.
TEST_P(UnboundDropTest, DropElsewhereIsRememberedUnclamped) {
  const UnboundDropCase& c = GetParam();
  if (c.bind) showBound();
  // The other window has the browser's rectangle, so only which window is in front differs.
  if (!c.browserInFront)
    standin::setForeground(standin::addWindow(L"C:\\x\\other.exe", kBrowserRect));
  dragTo(-50, 2000);
  EXPECT_TRUE(standin::callsNamed("SetWindowPos").empty());
  EXPECT_EQ(savedValue(L"X"), -50);  // stored as its 32-bit pattern
  EXPECT_EQ(savedValue(L"Y"), 2000);
  EXPECT_EQ(state.savedX, -50);
}

const UnboundDropCase kUnboundDropCases[] = {
    {"not bound", false, true},
    {"bound, another window in front", true, false},
};
INSTANTIATE_TEST_SUITE_P(Dropped, UnboundDropTest, ::testing::ValuesIn(kUnboundDropCases),
                         CaseName{});

// The record is updated even when the store cannot be written, so the position still holds for
// this run.
TEST_F(IndicatorWindowTest, DropIsKeptInMemoryWhenTheKeyCannotBeOpened) {
  standin::faults().regCreateKey = true;
  dragTo(300, 400);
  EXPECT_TRUE(state.hasSavedPosition);
  EXPECT_EQ(state.savedX, 300);
  EXPECT_FALSE(savedValue(L"X").has_value());
}

// With the dropped place unknown there is nothing to remember, and the key is not even created.
TEST_F(IndicatorWindowTest, UnreadableOwnRectangleRemembersNothing) {
  standin::faults().ownWindowRect = true;
  dragTo(300, 400);
  EXPECT_FALSE(state.hasSavedPosition);
  EXPECT_FALSE(standin::registryKeyExists(kPositionKey));
}

TEST_F(IndicatorWindowTest, DestroyDeletesTheFontOnceAndEndsTheLoop) {
  const HFONT font = state.font;
  ASSERT_NE(font, nullptr);
  startPlacementTimer(window);
  destroyIndicatorWindow(state);
  EXPECT_EQ(standin::deleteCount(font), 1);
  EXPECT_EQ(state.font, nullptr);
  EXPECT_TRUE(standin::windowRecord(window).timers.empty());
  MSG msg{};
  // GetMessageW returns 0 only for WM_QUIT, whose wParam is the exit code.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 0u);
}

// Once attached, a region is the system's: it frees the one a new region replaces, and a delete
// of the host's would be one too many. A region the window refused stays the host's to delete.
TEST_F(IndicatorWindowTest, AttachedRegionsAreLeftToTheSystemAndARefusedOneIsDeletedOnce) {
  const HRGN first = standin::windowRecord(window).region;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(scaleIndicator(state, 144, indicatorSizeForDpi(144)));
  const HRGN second = standin::windowRecord(window).region;
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(standin::deleteCount(first), 0);
  EXPECT_EQ(standin::deleteCount(second), 0);

  // From here the window refuses new regions. Scaling still succeeds: the refused region is
  // deleted once, and the one attached before stays in use. The log is cleared so that the only
  // region creation in it is the refused one.
  standin::faults().setWindowRgn = true;
  standin::clearCalls();
  ASSERT_TRUE(scaleIndicator(state, 192, indicatorSizeForDpi(192)));
  const auto refused = standin::callsNamed("CreateRoundRectRgn");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(standin::deleteCount(reinterpret_cast<HGDIOBJ>(refused[0].result)), 1);
  EXPECT_EQ(standin::windowRecord(window).region, second);
  EXPECT_EQ(standin::deleteCount(second), 0);
}

}  // namespace
