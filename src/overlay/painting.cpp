#include "overlay/painting.h"

#include "overlay/gdi_handles.h"

DotGeometry dotGeometry(int height) {
  if (height >= 33) return DotGeometry{height / 2 - height / 6, height / 3};
  return DotGeometry{height / 2 - 5, 10};
}

RECT labelRect(int width, int height) { return RECT{height + 2, 0, width - 12, height}; }

void paintIndicator(const OverlayState& state) {
  const PaintScope paint(state.window);
  if (paint.dc() == nullptr) return;

  RECT client{};
  GetClientRect(state.window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;

  // Everything is drawn into a memory bitmap first, so the pill never flickers.
  const MemoryDc memory(paint.dc());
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
