#include "overlay/rules/decision.h"

#include "overlay/binding.h"
#include "overlay/indicator_scale.h"
#include "overlay/rules/indicator_geometry.h"

namespace {

void clearReportedFlags(OverlayState& state) {
  state.recording = false;
  state.targetTabActive = false;
  state.targetWindowFocused = false;
}

// The gate: the extension reports a running recording, its tab active and its window focused.
bool reportAllowsShowing(const OverlayState& state) {
  return state.recording && state.targetTabActive && state.targetWindowFocused;
}

IndicatorCommand hide(OverlayState& state) {
  if (!state.shown) return IndicatorCommand{};
  state.shown = false;
  return IndicatorCommand{IndicatorAction::Hide};
}

// The window test failed, or is bound to fail: hidden until an "update" reports the window
// focused again, so the user's return to the window alone does not bring the indicator back.
IndicatorCommand failWindowTest(OverlayState& state) {
  state.targetWindowFocused = false;
  return hide(state);
}

IndicatorCommand place(OverlayState& state, DesktopFacts& facts) {
  // Whatever the flags: a lost window must not bind again, even after the flags come back.
  if (followsBoundWindow(state)) loseIfGone(state, facts.boundWindowExists());

  if (!reportAllowsShowing(state)) return hide(state);

  const HWND browser = facts.browserInFront();
  if (!applyWindowTest(state, browser)) return failWindowTest(state);

  // A shown indicator never follows the browser window; it only stays on top.
  if (state.shown) return IndicatorCommand{IndicatorAction::KeepOnTop};

  const BrowserScreen screen = facts.screenOf(browser);
  state.shown = true;
  return IndicatorCommand{IndicatorAction::Show,
                          showPosition(state, screen, indicatorSizeAfterScaling(state, screen.dpi)),
                          screen.dpi};
}

IndicatorCommand drop(OverlayState& state, POINT dropped, DesktopFacts& facts) {
  IndicatorCommand command{IndicatorAction::None, dropped};
  if (followsBoundWindow(state)) {
    const HWND browser = facts.browserInFront();
    if (dropClampsInto(state, browser)) {
      // Kept inside the bound window at the size for its monitor, wherever the drag ended.
      const BrowserScreen screen = facts.screenOf(browser);
      const IndicatorSize size = indicatorSizeAfterScaling(state, screen.dpi);
      command = IndicatorCommand{IndicatorAction::Move,
                                 keepOnScreen(dropped, screen, size.width, size.height,
                                              placementInsets(screen.dpi).margin),
                                 screen.dpi};
    }
  }
  state.savedX = command.place.x;
  state.savedY = command.place.y;
  state.hasSavedPosition = true;
  command.remember = true;
  return command;
}

IndicatorCommand keepOnScreens(const OverlayState& state, DesktopFacts& facts) {
  // A hidden indicator is placed anew when it is shown.
  if (!state.shown) return IndicatorCommand{};
  RECT own{};
  if (!facts.indicatorRect(own) || facts.withinWorkAreas(own)) return IndicatorCommand{};
  // Shown means bound: its window's monitor is where the user looks for it.
  const BrowserScreen screen = facts.screenOf(state.boundWindow);
  const IndicatorSize size = indicatorSizeAfterScaling(state, screen.dpi);
  return IndicatorCommand{IndicatorAction::Move,
                          clampIntoBrowserRect(own.left, own.top, screen.work, size.width,
                                               size.height, placementInsets(screen.dpi).margin),
                          screen.dpi};
}

// The bound window starting to minimise fails the window test at once: it may not report
// IsIconic yet, and stays in front under some systems.
IndicatorCommand followMinimise(OverlayState& state, HWND window) {
  if (!reportAllowsShowing(state) || bindingState(state) != BindingState::Bound ||
      window != state.boundWindow) {
    return IndicatorCommand{};
  }
  return failWindowTest(state);
}

// The bound or the armed candidate window destroyed: the placement finds it gone. Any other
// window costs these comparisons only.
IndicatorCommand followDestroy(OverlayState& state, HWND window, DesktopFacts& facts) {
  const BindingState binding = bindingState(state);
  const bool ours = (binding == BindingState::Bound && window == state.boundWindow) ||
                    (binding == BindingState::Armed && window == state.candidateWindow);
  return ours ? place(state, facts) : IndicatorCommand{};
}

}  // namespace

IndicatorCommand decide(OverlayState& state, const IndicatorEvent& event, DesktopFacts& facts) {
  switch (event.kind) {
    case IndicatorEventKind::Hide:
      // The front is looked at only when the hide can arm.
      if (hideArms(state)) armOnHide(state, facts.browserInFront());
      clearReportedFlags(state);
      return place(state, facts);
    case IndicatorEventKind::Update:
      if (!event.recording) releaseOnStop(state);
      state.recording = event.recording;
      state.targetTabActive = event.targetTabActive;
      state.targetWindowFocused = event.targetWindowFocused;
      return place(state, facts);
    case IndicatorEventKind::InvalidOrClosed:
      // The binding and the candidate stay: the next valid "update" can show it again.
      clearReportedFlags(state);
      return hide(state);
    case IndicatorEventKind::Tick:
      return place(state, facts);
    case IndicatorEventKind::Drop:
      return drop(state, event.dropped, facts);
    case IndicatorEventKind::ScreensChanged:
      return keepOnScreens(state, facts);
    case IndicatorEventKind::ForegroundChanged:
      return place(state, facts);
    case IndicatorEventKind::WindowMinimizing:
      return followMinimise(state, event.window);
    case IndicatorEventKind::WindowDestroyed:
      return followDestroy(state, event.window, facts);
  }
  return IndicatorCommand{};
}
