#include "overlay/placement.h"

#include <algorithm>
#include <limits>

#include "overlay/binding.h"
#include "overlay/browser_window.h"
#include "overlay/indicator_scale.h"
#include "overlay/position_store.h"

namespace {

// Placement computes in 64 bits: a remembered position is the user's to edit in the registry,
// so coordinates near the 32-bit limits must not overflow.
LONG clampAxis(std::int64_t value, std::int64_t low, std::int64_t high) {
  return static_cast<LONG>(std::min(std::max(value, low), std::max(high, low)));
}

POINT clampPoint(std::int64_t x, std::int64_t y, const RECT& browser, std::int32_t width,
                 std::int32_t height, std::int32_t margin) {
  const std::int64_t lowX = std::int64_t{browser.left} + margin;
  const std::int64_t highX = std::int64_t{browser.right} - width - margin;
  const std::int64_t lowY = std::int64_t{browser.top} + margin;
  const std::int64_t highY = std::int64_t{browser.bottom} - height - margin;
  return POINT{clampAxis(x, lowX, highX), clampAxis(y, lowY, highY)};
}

// The far edge of a rectangle that starts at `start`, saturated at the largest coordinate: no
// browser rectangle reaches beyond it, so an overlap test gives the same answer as in 64 bits.
LONG farEdge(std::int32_t start, std::int32_t size) {
  return static_cast<LONG>(std::min<std::int64_t>(std::int64_t{start} + size,
                                                  std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

PlacementInsets placementInsets(UINT dpi) {
  return PlacementInsets{scaleForDpi(kEdgeMargin, dpi), scaleForDpi(kDefaultRightInset, dpi),
                         scaleForDpi(kDefaultTopInset, dpi)};
}

POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height, std::int32_t margin) {
  return clampPoint(x, y, browser, width, height, margin);
}

POINT defaultIndicatorPosition(const RECT& browser, std::int32_t width, std::int32_t height,
                               const PlacementInsets& insets) {
  return clampPoint(std::int64_t{browser.right} - width - insets.rightInset,
                    std::int64_t{browser.top} + insets.topInset, browser, width, height,
                    insets.margin);
}

POINT keepOnScreen(POINT corner, const BrowserScreen& screen, std::int32_t width,
                   std::int32_t height, std::int32_t margin) {
  const POINT inFrame = clampPoint(corner.x, corner.y, screen.frame, width, height, margin);
  // The frame lies within the work area, so this changes only a corner the frame could not hold.
  return clampPoint(inFrame.x, inFrame.y, screen.work, width, height, margin);
}

POINT showPosition(const OverlayState& state, const BrowserScreen& screen) {
  const PlacementInsets insets = placementInsets(screen.dpi);
  POINT corner = defaultIndicatorPosition(screen.frame, state.width, state.height, insets);
  if (state.hasSavedPosition) {
    const RECT saved{state.savedX, state.savedY, farEdge(state.savedX, state.width),
                     farEdge(state.savedY, state.height)};
    RECT overlap{};
    if (IntersectRect(&overlap, &saved, &screen.frame)) corner = POINT{state.savedX, state.savedY};
  }
  return keepOnScreen(corner, screen, state.width, state.height, insets.margin);
}

void hideIndicator(OverlayState& state) {
  if (state.shown) {
    ShowWindow(state.window, SW_HIDE);
    state.shown = false;
  }
}

void failWindowTest(OverlayState& state) {
  state.targetWindowFocused = false;
  hideIndicator(state);
}

bool updatePlacement(OverlayState& state) {
  if (followsBoundWindow(state)) loseIfGone(state, IsWindow(state.boundWindow) != FALSE);

  if (!state.recording || !state.targetTabActive || !state.targetWindowFocused) {
    hideIndicator(state);
    return false;
  }

  const HWND browser = browserWindowInFront(state.browserProcessId);
  if (!passesWindowTest(state, browser)) {
    failWindowTest(state);
    return false;
  }

  if (state.shown) {
    // A shown indicator never follows the browser window; it only stays on top.
    SetWindowPos(state.window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return true;
  }

  // Sized for the browser's monitor before it is placed there, so the window arrives with its
  // size, font and region for that DPI.
  const BrowserScreen screen = browserScreen(browser);
  scaleIndicator(state, screen.dpi);
  const POINT position = showPosition(state, screen);
  SetWindowPos(state.window, HWND_TOPMOST, position.x, position.y, state.width, state.height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  state.shown = true;
  return true;
}

void rememberDraggedPosition(OverlayState& state) {
  RECT own{};
  if (!GetWindowRect(state.window, &own)) return;
  POINT position{own.left, own.top};

  if (followsBoundWindow(state)) {
    const HWND browser = browserWindowInFront(state.browserProcessId);
    if (dropClampsInto(state, browser)) {
      // Kept inside the bound window at the size for its monitor, wherever the drag ended.
      const BrowserScreen screen = browserScreen(browser);
      const bool resized = scaleIndicator(state, screen.dpi);
      position = keepOnScreen(position, screen, state.width, state.height,
                              placementInsets(screen.dpi).margin);
      SetWindowPos(state.window, HWND_TOPMOST, position.x, position.y, resized ? state.width : 0,
                   resized ? state.height : 0,
                   SWP_NOACTIVATE | SWP_NOOWNERZORDER | (resized ? 0 : SWP_NOSIZE));
    }
  }

  state.savedX = position.x;
  state.savedY = position.y;
  state.hasSavedPosition = true;
  savePosition(position.x, position.y);
}
