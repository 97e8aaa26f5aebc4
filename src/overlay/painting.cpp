#include "overlay/painting.h"

#include "platform/paint_scopes.h"
#include "platform/unique_handle.h"

namespace {

// From this height on the dot is a third of the height, centred; below it a fixed small dot.
constexpr int kProportionalDotFromHeight = 33;
constexpr int kDotHeightDivisor = 3;
constexpr int kSmallDotDiameter = 10;
// The label starts just right of the dot's square and stops short of the rounded end.
constexpr int kLabelGap = 2;
constexpr int kLabelRightInset = 12;

}  // namespace

DotGeometry dotGeometry(int height) {
  if (height >= kProportionalDotFromHeight) {
    const int diameter = height / kDotHeightDivisor;
    // The centre is at half the height: half the diameter, h / 6, above and left of it.
    return DotGeometry{height / 2 - height / (2 * kDotHeightDivisor), diameter};
  }
  return DotGeometry{height / 2 - kSmallDotDiameter / 2, kSmallDotDiameter};
}

RECT labelRect(int width, int height) {
  return RECT{height + kLabelGap, 0, width - kLabelRightInset, height};
}

void paintIndicator(const OverlayState& state) {
  const PaintScope paint(state.window);
  if (paint.dc() == nullptr) return;

  RECT client{};
  GetClientRect(state.window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;

  // Everything is drawn into a memory bitmap first, so the indicator never flickers.
  const MemoryDc memory(CreateCompatibleDC(paint.dc()));
  const GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(paint.dc(), width, height));
  const Selection bitmapSelection(memory.get(), bitmap.get());

  {
    const GdiObject<HBRUSH> background(CreateSolidBrush(kBackgroundColor));
    FillRect(memory.get(), &client, background.get());
  }

  {
    const DotGeometry dot = dotGeometry(height);
    const GdiObject<HBRUSH> dotBrush(CreateSolidBrush(kDotColor));
    const Selection brushSelection(memory.get(), dotBrush.get());
    const Selection penSelection(memory.get(), GetStockObject(NULL_PEN));
    Ellipse(memory.get(), dot.offset, dot.offset, dot.offset + dot.diameter,
            dot.offset + dot.diameter);
  }

  {
    SetBkMode(memory.get(), TRANSPARENT);
    SetTextColor(memory.get(), kLabelColor);
    const Selection fontSelection(memory.get(), state.font);
    RECT label = labelRect(width, height);
    DrawTextW(memory.get(), kLabelText, -1, &label, kLabelFormat);
  }

  BitBlt(paint.dc(), 0, 0, width, height, memory.get(), 0, 0, SRCCOPY);
}
