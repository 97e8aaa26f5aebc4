#include "overlay/rules/decision.h"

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

IndicatorCommand to(IndicatorAction action, const IndicatorPlace& place) {
  return IndicatorCommand{action, place.corner, place.dpi, place.size};
}

// The window test failed, or is bound to fail: hidden until an "update" reports the window
// focused again, so the user's return to the window alone does not bring the indicator back.
IndicatorCommand failWindowTest(OverlayState& state) {
  state.targetWindowFocused = false;
  return hide(state);
}

// True when `browser` is the bound window, bound, or the armed candidate, which then binds.
bool passWindowTest(OverlayState& state, HWND browser) {
  if (browser == nullptr) return false;
  switch (bindingState(state)) {
    case BindingState::Armed:
      if (browser != state.candidateWindow) return false;
      state.boundWindow = browser;
      state.bound = true;
      state.candidatePending = false;
      return true;
    case BindingState::Bound:
      return browser == state.boundWindow;
    case BindingState::Idle:
    case BindingState::Lost:
      return false;
  }
  return false;
}

// The re-evaluation that ends every state message and runs on every tick.
IndicatorCommand reevaluate(OverlayState& state, DesktopFacts& facts) {
  // Whatever the flags: a lost window must not bind again, even after the flags come back.
  if (state.bound && !facts.boundWindowExists()) state.targetLost = true;

  if (!reportAllowsShowing(state)) return hide(state);

  const HWND browser = facts.browserInFront();
  if (!passWindowTest(state, browser)) return failWindowTest(state);

  // A shown indicator never follows the browser window; it only stays on top.
  if (state.shown) return IndicatorCommand{IndicatorAction::KeepOnTop};

  state.shown = true;
  return to(IndicatorAction::Show, placeToShow(state, facts.screenOf(browser)));
}

// A "hide" while idle or armed: the browser window in front becomes the candidate, or, with none
// in front, nothing stays armed. Bound or lost, the front is not looked at.
void takeHide(OverlayState& state, DesktopFacts& facts) {
  if (!state.bound) {
    const HWND browser = facts.browserInFront();
    state.candidateWindow = browser;
    state.candidatePending = browser != nullptr;
  }
  clearReportedFlags(state);
}

void takeUpdate(OverlayState& state, const IndicatorEvent& update) {
  // A stopped recording goes back to idle, whatever was armed, bound or lost.
  if (!update.recording) {
    state.candidatePending = false;
    state.bound = false;
    state.targetLost = false;
  }
  state.recording = update.recording;
  state.targetTabActive = update.targetTabActive;
  state.targetWindowFocused = update.targetWindowFocused;
}

IndicatorCommand drop(OverlayState& state, POINT dropped, DesktopFacts& facts) {
  IndicatorCommand command{IndicatorAction::None, dropped};
  // Bound or lost, a drop over the bound window in front is kept inside it.
  if (state.bound) {
    const HWND browser = facts.browserInFront();
    if (browser != nullptr && browser == state.boundWindow) {
      command = to(IndicatorAction::Move, placeDropped(state, dropped, facts.screenOf(browser)));
    }
  }
  state.savedX = command.place.x;
  state.savedY = command.place.y;
  state.hasSavedPosition = true;
  command.remember = true;
  return command;
}

IndicatorCommand moveBackOnScreen(const OverlayState& state, DesktopFacts& facts) {
  // A hidden indicator is placed anew when it is shown.
  if (!state.shown) return IndicatorCommand{};
  RECT own{};
  if (!facts.indicatorRect(own) || facts.withinWorkAreas(own)) return IndicatorCommand{};
  // Shown means bound: its window's monitor is where the user looks for it.
  return to(IndicatorAction::Move,
            placeOnWorkArea(state, POINT{own.left, own.top}, facts.screenOf(state.boundWindow)));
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

// The bound or the armed candidate window destroyed: the re-evaluation finds it gone. Any other
// window costs these comparisons only.
IndicatorCommand followDestroy(OverlayState& state, HWND window, DesktopFacts& facts) {
  const BindingState binding = bindingState(state);
  const bool ours = (binding == BindingState::Bound && window == state.boundWindow) ||
                    (binding == BindingState::Armed && window == state.candidateWindow);
  return ours ? reevaluate(state, facts) : IndicatorCommand{};
}

}  // namespace

BindingState bindingState(const OverlayState& state) {
  if (state.bound) return state.targetLost ? BindingState::Lost : BindingState::Bound;
  return state.candidatePending ? BindingState::Armed : BindingState::Idle;
}

IndicatorCommand decide(OverlayState& state, const IndicatorEvent& event, DesktopFacts& facts) {
  switch (event.kind) {
    case IndicatorEventKind::Hide:
      takeHide(state, facts);
      return reevaluate(state, facts);
    case IndicatorEventKind::Update:
      takeUpdate(state, event);
      return reevaluate(state, facts);
    case IndicatorEventKind::InvalidOrClosed:
      // The binding and the candidate stay: the next valid "update" can show it again.
      clearReportedFlags(state);
      return hide(state);
    case IndicatorEventKind::Tick:
    case IndicatorEventKind::ForegroundChanged:
      return reevaluate(state, facts);
    case IndicatorEventKind::Drop:
      return drop(state, event.dropped, facts);
    case IndicatorEventKind::ScreensChanged:
      return moveBackOnScreen(state, facts);
    case IndicatorEventKind::WindowMinimizing:
      return followMinimise(state, event.window);
    case IndicatorEventKind::WindowDestroyed:
      return followDestroy(state, event.window, facts);
  }
  return IndicatorCommand{};
}
