#include "overlay/rules/decision.h"

#include <optional>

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

// Which place the geometry works out for a show or a move (overlay/rules/indicator_geometry.h).
enum class PlaceAsked : std::uint8_t {
  None,        // none, or the command's own place
  ToShow,      // from hidden to shown: the remembered or the default place
  Dropped,     // the command's place, kept inside the bound window
  OnWorkArea,  // the command's place, moved into the work area
};

// A rule's word on the window, before the geometry's: the command, and the place it asks the
// geometry for on `screen`.
struct Ruling {
  IndicatorCommand command{};
  PlaceAsked asked = PlaceAsked::None;
  BrowserScreen screen{};
};

Ruling hide(OverlayState& state) {
  if (!state.shown) return Ruling{};
  state.shown = false;
  return Ruling{IndicatorCommand{IndicatorAction::Hide}};
}

// The window test failed, or is bound to fail: hidden until an "update" reports the window
// focused again, so the user's return to the window alone does not bring the indicator back.
Ruling failWindowTest(OverlayState& state) {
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
Ruling reevaluate(OverlayState& state, DesktopFacts& facts) {
  // Whatever the flags: a lost window must not bind again, even after the flags come back.
  if (state.bound && !facts.boundWindowExists()) state.targetLost = true;

  if (!reportAllowsShowing(state)) return hide(state);

  const HWND browser = facts.browserInFront();
  if (!passWindowTest(state, browser)) return failWindowTest(state);

  // A shown indicator never follows the browser window; it only stays on top.
  if (state.shown) return Ruling{IndicatorCommand{IndicatorAction::KeepOnTop}};

  state.shown = true;
  return Ruling{IndicatorCommand{IndicatorAction::Show}, PlaceAsked::ToShow,
                facts.screenOf(browser)};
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

// Every drop is remembered where it leaves the indicator (decide() writes it once the geometry
// has had its word).
Ruling drop(const OverlayState& state, POINT dropped, DesktopFacts& facts) {
  Ruling ruling{IndicatorCommand{IndicatorAction::None, dropped}};
  ruling.command.remember = true;
  // Bound or lost, a drop over the bound window in front is kept inside it.
  if (state.bound) {
    const HWND browser = facts.browserInFront();
    if (browser != nullptr && browser == state.boundWindow) {
      ruling.command.action = IndicatorAction::Move;
      ruling.asked = PlaceAsked::Dropped;
      ruling.screen = facts.screenOf(browser);
    }
  }
  return ruling;
}

Ruling moveBackOnScreen(const OverlayState& state, DesktopFacts& facts) {
  // A hidden indicator is placed anew when it is shown.
  if (!state.shown) return Ruling{};
  RECT own{};
  if (!facts.indicatorRect(own) || facts.withinWorkAreas(own)) return Ruling{};
  // Shown means bound: its window's monitor is where the user looks for it.
  return Ruling{IndicatorCommand{IndicatorAction::Move, POINT{own.left, own.top}},
                PlaceAsked::OnWorkArea, facts.screenOf(state.boundWindow)};
}

// The system gave the window another DPI: it takes the size for it. In the move loop it goes where
// the system suggests, which keeps it under the pointer; elsewhere it keeps its corner. Made for
// that DPI already (placement showed it on that monitor), or moved by a change being followed,
// it stays, so that it cannot swing between two monitors.
Ruling followDpi(const OverlayState& state, const IndicatorEvent& changed, DesktopFacts& facts) {
  if (state.rescaling || keepsItsSize(state.dpi, changed.dpi)) return Ruling{};
  POINT corner{};
  if (changed.suggested) {
    corner = *changed.suggested;
  } else {
    RECT own{};
    if (!facts.indicatorRect(own)) return Ruling{};
    corner = POINT{own.left, own.top};
  }
  return Ruling{IndicatorCommand{IndicatorAction::Rescale, corner, changed.dpi,
                                 indicatorSizeForDpi(changed.dpi)}};
}

// The bound window starting to minimise fails the window test at once: it may not report
// IsIconic yet, and stays in front under some systems.
Ruling followMinimise(OverlayState& state, HWND window) {
  if (!reportAllowsShowing(state) || bindingState(state) != BindingState::Bound ||
      window != state.boundWindow) {
    return Ruling{};
  }
  return failWindowTest(state);
}

// The bound or the armed candidate window destroyed: the re-evaluation finds it gone. Any other
// window costs these comparisons only.
Ruling followDestroy(OverlayState& state, HWND window, DesktopFacts& facts) {
  const BindingState binding = bindingState(state);
  const bool ours = (binding == BindingState::Bound && window == state.boundWindow) ||
                    (binding == BindingState::Armed && window == state.candidateWindow);
  return ours ? reevaluate(state, facts) : Ruling{};
}

// The table's rule for `event`: the record updated, and what to do with the window.
Ruling rule(OverlayState& state, const IndicatorEvent& event, DesktopFacts& facts) {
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
    case IndicatorEventKind::DpiChanged:
      return followDpi(state, event, facts);
    case IndicatorEventKind::WindowMinimizing:
      return followMinimise(state, event.window);
    case IndicatorEventKind::WindowDestroyed:
      return followDestroy(state, event.window, facts);
  }
  return Ruling{};
}

// The remembered position, when there is one.
std::optional<POINT> savedPlace(const OverlayState& state) {
  if (!state.hasSavedPosition) return std::nullopt;
  return POINT{state.savedX, state.savedY};
}

// The geometry's word: the place a ruling asks for, for an indicator that has `size` now, made
// for `madeFor`, and was remembered at `saved`.
IndicatorCommand placed(const Ruling& ruling, std::optional<POINT> saved, IndicatorSize size,
                        UINT madeFor) {
  IndicatorCommand command = ruling.command;
  IndicatorPlace place{};
  switch (ruling.asked) {
    case PlaceAsked::None:
      return command;
    case PlaceAsked::ToShow:
      place = placeToShow(saved, size, madeFor, ruling.screen);
      break;
    case PlaceAsked::Dropped:
      place = placeDropped(command.place, size, madeFor, ruling.screen);
      break;
    case PlaceAsked::OnWorkArea:
      place = placeOnWorkArea(command.place, size, madeFor, ruling.screen);
      break;
  }
  command.place = place.corner;
  command.dpi = place.dpi;
  command.size = place.size;
  return command;
}

}  // namespace

DesktopEventsNeed desktopEventsNeed(const IndicatorEvent& event) {
  if (event.kind != IndicatorEventKind::Update) return DesktopEventsNeed::AsBefore;
  return event.recording ? DesktopEventsNeed::Needed : DesktopEventsNeed::NotNeeded;
}

BindingState bindingState(const OverlayState& state) {
  if (state.bound) return state.targetLost ? BindingState::Lost : BindingState::Bound;
  return state.candidatePending ? BindingState::Armed : BindingState::Idle;
}

IndicatorCommand decide(OverlayState& state, const IndicatorEvent& event, DesktopFacts& facts) {
  // The rule first, then the place: the geometry reads the record as the rule left it.
  const Ruling ruling = rule(state, event, facts);
  const std::optional<POINT> saved = savedPlace(state);
  const IndicatorCommand command =
      placed(ruling, saved, IndicatorSize{state.width, state.height}, state.dpi);
  if (command.remember) {
    state.savedX = command.place.x;
    state.savedY = command.place.y;
    state.hasSavedPosition = true;
  }
  return command;
}
