#include <gtest/gtest.h>

#include "platform/win32.h"
#include "standin/desktop.h"
#include "test_window.h"

namespace {

TEST(SelectObject, ReturnsThePreviousObjectOfTheSameKind) {
  standin::resetDesktop();
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBRUSH first = CreateSolidBrush(0x0000FF);
  const HBRUSH second = CreateSolidBrush(0x00FF00);
  const HGDIOBJ nullPen = GetStockObject(NULL_PEN);

  const HGDIOBJ defaultBrush = SelectObject(dc, first);
  const HGDIOBJ defaultPen = SelectObject(dc, nullPen);
  EXPECT_NE(defaultBrush, nullptr);
  EXPECT_NE(defaultPen, nullptr);
  EXPECT_NE(defaultPen, defaultBrush);
  EXPECT_EQ(SelectObject(dc, second), first);  // the pen in between changed nothing here
  // Each kind has its own slot: the brush given back is the second one, though a pen was selected
  // in between.
  EXPECT_EQ(SelectObject(dc, defaultBrush), second);
  EXPECT_EQ(SelectObject(dc, defaultPen), nullPen);
}

TEST(SelectObject, AMemoryContextStartsWithABitmapThatSelectingGivesBack) {
  standin::resetDesktop();
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 118, 44);

  const HGDIOBJ defaultBitmap = SelectObject(dc, bitmap);
  ASSERT_NE(defaultBitmap, nullptr);
  // The bitmap has to leave the context before it can be deleted, so the default one goes back
  // first.
  EXPECT_EQ(SelectObject(dc, defaultBitmap), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(standin::liveGdiObjects(), 0);
}

TEST(DeleteObject, RefusesAnObjectStillSelectedAndKeepsIt) {
  standin::resetDesktop();
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBRUSH brush = CreateSolidBrush(0x0000FF);
  const HGDIOBJ previous = SelectObject(dc, brush);

  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_EQ(standin::liveGdiObjects(), 2);  // the context and the brush
  SelectObject(dc, previous);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(standin::liveGdiObjects(), 0);
}

TEST(BeginPaint, AFailureLeavesTheWindowNeedingPaint) {
  prepareDesktop();
  TestWindow test;
  int paints = 0;
  test.handle = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    ++paints;
    PAINTSTRUCT paint{};
    if (BeginPaint(window, &paint) != nullptr) EndPaint(window, &paint);
    return 0;
  };
  const HWND window = createTestWindow(test);
  ShowWindow(window, SW_SHOWNA);
  // From here BeginPaint fails, so the handler never validates the window and WM_PAINT stays due.
  standin::faults().beginPaint = true;
  MSG msg{};
  // Bounded at two rounds, since an unpainted window would go on yielding WM_PAINT without end.
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageW(&msg);
  }
  standin::faults().beginPaint = false;
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessageW(&msg);
  // Two failed attempts and the one that succeeded.
  EXPECT_EQ(paints, 3);
  // Painted at last: the next message is what was posted, not another WM_PAINT.
  PostMessageW(window, WM_APP, 0, 0);
  ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_APP);
}

}  // namespace
