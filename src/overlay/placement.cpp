#include "overlay/placement.h"

#include <algorithm>
#include <limits>

#include "overlay/binding.h"
#include "overlay/browser_window.h"
#include "overlay/position_store.h"

namespace {

// Placement computes in 64 bits: a remembered position is the user's to edit in the registry,
// so coordinates near the 32-bit limits must not overflow.
LONG clampAxis(std::int64_t value, std::int64_t low, std::int64_t high) {
  return static_cast<LONG>(std::min(std::max(value, low), std::max(high, low)));
}

POINT clampPoint(std::int64_t x, std::int64_t y, const RECT& browser, std::int32_t width,
                 std::int32_t height) {
  const std::int64_t lowX = std::int64_t{browser.left} + kEdgeMargin;
  const std::int64_t highX = std::int64_t{browser.right} - width - kEdgeMargin;
  const std::int64_t lowY = std::int64_t{browser.top} + kEdgeMargin;
  const std::int64_t highY = std::int64_t{browser.bottom} - height - kEdgeMargin;
  return POINT{clampAxis(x, lowX, highX), clampAxis(y, lowY, highY)};
}

// The far edge of a rectangle that starts at `start`, saturated at the largest coordinate: no
// browser rectangle reaches beyond it, so an overlap test gives the same answer as in 64 bits.
LONG farEdge(std::int32_t start, std::int32_t size) {
  return static_cast<LONG>(std::min<std::int64_t>(std::int64_t{start} + size,
                                                  std::numeric_limits<std::int32_t>::max()));
}

// Where the indicator goes when it changes from hidden to shown over `browser`.
POINT showPosition(const OverlayState& state, const RECT& browser) {
  if (state.hasSavedPosition) {
    const RECT saved{state.savedX, state.savedY, farEdge(state.savedX, state.width),
                     farEdge(state.savedY, state.height)};
    RECT overlap{};
    if (IntersectRect(&overlap, &saved, &browser)) {
      return clampIntoBrowserRect(state.savedX, state.savedY, browser, state.width, state.height);
    }
  }
  return defaultIndicatorPosition(browser, state.width, state.height);
}

}  // namespace

POINT clampIntoBrowserRect(std::int32_t x, std::int32_t y, const RECT& browser, std::int32_t width,
                           std::int32_t height) {
  return clampPoint(x, y, browser, width, height);
}

POINT defaultIndicatorPosition(const RECT& browser, std::int32_t width, std::int32_t height) {
  return clampPoint(std::int64_t{browser.right} - width - kDefaultRightInset,
                    std::int64_t{browser.top} + kDefaultTopInset, browser, width, height);
}

RECT primaryScreenRect() {
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

RECT browserRectOrScreen(HWND browser) {
  RECT rect{};
  if (!GetWindowRect(browser, &rect)) rect = primaryScreenRect();
  return rect;
}

void hideIndicator(OverlayState& state) {
  if (state.shown) {
    ShowWindow(state.window, SW_HIDE);
    state.shown = false;
  }
}

bool updatePlacement(OverlayState& state) {
  if (followsBoundWindow(state)) loseIfGone(state, IsWindow(state.boundWindow) != FALSE);

  if (!state.recording || !state.targetTabActive || !state.targetWindowFocused) {
    hideIndicator(state);
    return false;
  }

  const HWND browser = browserWindowInFront(state.browserProcessId);
  if (!passesWindowTest(state, browser)) {
    // The indicator stays hidden until an "update" reports the window focused again.
    state.targetWindowFocused = false;
    hideIndicator(state);
    return false;
  }

  if (state.shown) {
    // A shown indicator never follows the browser window; it only stays on top.
    SetWindowPos(state.window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return true;
  }

  const POINT position = showPosition(state, browserRectOrScreen(browser));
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
      position = clampIntoBrowserRect(position.x, position.y, browserRectOrScreen(browser),
                                      state.width, state.height);
      SetWindowPos(state.window, HWND_TOPMOST, position.x, position.y, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
  }

  state.savedX = position.x;
  state.savedY = position.y;
  state.hasSavedPosition = true;
  savePosition(position.x, position.y);
}
