#include "overlay/indicator_scale.h"

#include "platform/unique_handle.h"

namespace {

// The font size is given in points, 72 to the inch.
constexpr int kPointsPerInch = 72;
constexpr wchar_t kLabelFontFace[] = L"Segoe UI";
constexpr int kLabelFontPoints = 13;

HFONT createLabelFont(UINT dpi) {
  // A negative height selects by character height: 13 points at that DPI.
  return CreateFontW(-MulDiv(kLabelFontPoints, static_cast<int>(dpi), kPointsPerInch), 0, 0, 0,
                     FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, 0, kLabelFontFace);
}

}  // namespace

bool scaleIndicator(OverlayState& state, UINT dpi, IndicatorSize size) {
  if (keepsItsSize(state.dpi, dpi)) return false;
  state.dpi = dpi;
  state.width = size.width;
  state.height = size.height;
  if (const HFONT font = createLabelFont(dpi)) replaceLabelFont(state, font);
  if (state.window != nullptr) shapeIndicator(state);
  return true;
}

void replaceLabelFont(OverlayState& state, HFONT font) {
  const HFONT previous = state.font;
  // The new font is in place before the old one goes, so no paint can select a deleted one.
  state.font = font;
  if (previous != nullptr) DeleteObject(previous);
}

void shapeIndicator(const OverlayState& state) {
  // Corner ellipses as high as the window, so both ends are half circles.
  GdiObject<HRGN> region(
      CreateRoundRectRgn(0, 0, state.width + 1, state.height + 1, state.height, state.height));
  // Once attached, the region belongs to the system, which frees the one it replaces. Not redrawn
  // here: the SetWindowPos that gives the window its new size repaints it.
  if (region && SetWindowRgn(state.window, region.get(), FALSE)) region.release();
}
