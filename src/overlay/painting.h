// Painting the indicator: a pill of dark background with a red dot and a white "REC", drawn off
// screen and copied in one go.
#pragma once

#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

inline constexpr COLORREF kBackgroundColor = 0x271811;  // 17, 24, 39
inline constexpr COLORREF kDotColor = 0x4444EF;         // 239, 68, 68
inline constexpr COLORREF kLabelColor = 0xFFFFFF;
inline constexpr wchar_t kLabelText[] = L"REC";
inline constexpr UINT kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;

// The dot is a circle whose left and top edges both lie at `offset`.
struct DotGeometry {
  int offset;
  int diameter;
};

// A third of the height, centred, from a height of 33 on; a 10-pixel dot below that.
DotGeometry dotGeometry(int height);

// The label's box: from just right of the dot's square to 12 pixels before the right edge.
RECT labelRect(int width, int height);

// Handles WM_PAINT, double-buffered.
void paintIndicator(const OverlayState& state);
