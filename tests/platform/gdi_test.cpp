#include <gtest/gtest.h>

#include "standin/desktop.h"
#include "platform/win32.h"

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
  EXPECT_EQ(SelectObject(dc, defaultBrush), second);
  EXPECT_EQ(SelectObject(dc, defaultPen), nullPen);
}

TEST(SelectObject, AMemoryContextStartsWithABitmapThatSelectingGivesBack) {
  standin::resetDesktop();
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateCompatibleBitmap(dc, 118, 44);

  const HGDIOBJ defaultBitmap = SelectObject(dc, bitmap);
  ASSERT_NE(defaultBitmap, nullptr);
  EXPECT_EQ(SelectObject(dc, defaultBitmap), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(standin::liveGdiObjects(), 0);
}

}  // namespace
