// The one decision about the indicator. Every event that can change whether it is shown, where,
// at which size, or which browser window it belongs to (the messages, the ticks, a drop, the
// desktop's windows and screens changing, a new DPI) comes here with the facts of the desktop it
// needs, and decide() updates the record and says what to do with the window. Nothing here asks
// the system itself: it asks `DesktopFacts`, and only for what the rule in hand needs, so a tick
// while not all three flags are true makes no foreground query, and a "hide" looks at the front
// only when it can arm. Only `WindowsFacts` (overlay/placement.cpp) answers them from Windows, and
// placement carries the command out. This table is the product's list of the rules;
// docs/architecture.md draws them. The model-based test (tests/overlay/binding_model.h) keeps a
// second list of its own on purpose, written apart from this one, so that a rule changed here by
// mistake shows as a difference between the two.
//
// The record's part that is decided here: the three reported flags, the binding, `shown`, and the
// remembered position. The binding is in one of four states, stored in three flags:
//
//   binding  in the record
//   idle     neither candidatePending nor bound
//   armed    candidatePending: a "hide" found candidateWindow in front
//   bound    bound, not targetLost: the indicator belongs to boundWindow
//   lost     bound and targetLost: boundWindow is gone; only a stopped recording leaves it
//
// The window test of a re-evaluation passes when the browser frame in front (as
// findForegroundBrowserWindow gives it) is the bound window, bound, or the armed candidate, which
// then becomes the bound window; it fails otherwise, and always while idle or lost.
//
//   event    when                                the record afterwards             command
//   hide     idle or armed, a browser in front   armed with it; the flags cleared  then as a tick
//   hide     idle or armed, none in front        idle; the flags cleared           then as a tick
//   hide     bound or lost                       the flags cleared                 then as a tick
//   update   recording false                     idle; the three flags copied      then as a tick
//   update   recording true                      the three flags copied            then as a tick
//   invalid  a frame that did not decode, or     the flags cleared, the binding    hide, if shown
//            the channel's end                   kept; hidden
//   tick     bound, the bound window gone        lost                              and on:
//            not all three flags true            hidden                            hide, if shown
//            the window test fails               targetWindowFocused cleared (it   hide, if shown
//                                                stays hidden until an "update"
//                                                reports the window focused
//                                                again); hidden
//            the test passes, armed              bound to the candidate            and on:
//            the test passes, shown              unchanged                         keep on top
//            the test passes, hidden             shown                             show
//   drop     bound or lost, the bound window in  the clamped place remembered      move; remember
//            front
//   drop     otherwise                           the dropped place remembered      remember
//   front    a window took the front             as a tick                         as a tick
//   minimise the bound window, bound, all three  targetWindowFocused cleared;      hide, if shown
//            flags true                          hidden (it may not report
//                                                IsIconic yet)
//   minimise otherwise                           unchanged                         none
//   destroy  the bound window, bound; or the     as a tick (which finds it gone)   as a tick
//            candidate, armed
//   destroy  otherwise                           unchanged                         none
//   screens  shown, the indicator no longer      unchanged                         move into the
//            wholly within the work areas                                          work area
//   screens  otherwise                           unchanged                         none
//   dpi      made for the new DPI already, or    unchanged                         none
//            a change being followed moved it
//   dpi      in the move loop, with the system's unchanged                         rescale there
//            suggestion
//   dpi      otherwise                           unchanged                         rescale at its
//                                                                                  corner
//
// Show: at the remembered position when it overlaps the browser's visible frame, else at the
// default, kept inside the frame and the work area (overlay/rules/indicator_geometry.h), at the
// size for the DPI of the browser's monitor. A drop over the bound window is kept there by the
// same rule, at the size for that monitor. A shown indicator never follows its window; when the
// displays or a work area change under it (its monitor unplugged, the task bar grown over it) it
// moves into the work area of the bound window's monitor, at the size for that monitor. When the
// system gives the window another DPI (dragged onto a monitor of another scale, or the scale
// changed) it takes the size for it, shown or hidden. The size is worked out here, once, and
// carried in the command.
//
// Beside the table: the desktop's events (overlay/desktop_events.h) are needed from an "update"
// that reports a recording to one that reports none (desktopEventsNeed); the handler of the state
// message holds them so.
#pragma once

#include <cstdint>
#include <optional>

#include "overlay/rules/browser_screen.h"
#include "overlay/rules/indicator_geometry.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

enum class IndicatorEventKind : std::uint8_t {
  Hide,             // a "hide" message
  Update,           // an "update" message, with its three flags
  InvalidOrClosed,  // a frame that did not decode, or the channel's end
  Tick,             // the placement timer, and whatever else re-evaluates as it does
  Drop,             // the end of a drag, with where the indicator was left
  ScreensChanged,   // the displays, or a work area, changed
  DpiChanged,       // the system gave the indicator window another DPI
  // The desktop's windows, as its events tell (overlay/desktop_events.h):
  ForegroundChanged,  // a window took the front
  WindowMinimizing,   // `window` starts to minimise
  WindowDestroyed,    // `window` is destroyed
};

struct IndicatorEvent {
  IndicatorEventKind kind = IndicatorEventKind::Tick;
  // Update: what the extension reported.
  bool recording = false;
  bool targetTabActive = false;
  bool targetWindowFocused = false;
  // Drop: the indicator's top-left corner where the drag ended.
  POINT dropped{};
  // WindowMinimizing, WindowDestroyed: the window the event names, perhaps gone already.
  HWND window = nullptr;
  // DpiChanged: the window's new DPI, and, in the move loop, the top-left corner the system
  // suggests for it.
  UINT dpi = 0;
  std::optional<POINT> suggested{};
};

// What the decision may ask of the desktop, each only when its answer decides something.
class DesktopFacts {
 public:
  // The browser frame in front, as findForegroundBrowserWindow gives it; null when there is none.
  virtual HWND browserInFront() = 0;
  // Whether the bound window still exists.
  virtual bool boundWindowExists() = 0;
  // The screen `browser` is on (overlay/rules/browser_screen.h).
  virtual BrowserScreen screenOf(HWND browser) = 0;
  // The indicator window's rectangle; false when it cannot be read.
  virtual bool indicatorRect(RECT& rect) = 0;
  // Whether all of `rect` lies in the work areas of the monitors.
  virtual bool withinWorkAreas(const RECT& rect) = 0;

 protected:
  ~DesktopFacts() = default;
};

enum class IndicatorAction : std::uint8_t {
  None,       // the window stays as it is
  Hide,       // hide it
  KeepOnTop,  // shown already: back to the top of the topmost windows, neither moved nor sized
  Show,       // make it for `dpi` at `size`, then place it at `place` and show it
  Move,       // make it for `dpi` at `size`, then move it to `place`, shown or hidden as it is
  Rescale,    // make it for `dpi` at `size`, then put it at `place`, its z-order and visibility
              // kept; a DPI change that move brings is not followed in turn
};

struct IndicatorCommand {
  IndicatorAction action = IndicatorAction::None;
  POINT place{};         // Show, Move: the top-left corner; with remember, the place remembered
  UINT dpi = 0;          // Show, Move: the DPI of the monitor it goes to
  IndicatorSize size{};  // Show, Move: the indicator's size at `dpi`
  // Write `place` to the position store; the record remembers it already.
  bool remember = false;
};

enum class BindingState : std::uint8_t { Idle, Armed, Bound, Lost };

// What an event does to the need for the desktop's events, which hide the indicator at once
// rather than at the next tick: an "update" reporting a recording needs them, one reporting none
// ends the need, so that an idle host wakes for nothing. Every other event leaves the need as it
// was: a "hide" comes during a recording too.
enum class DesktopEventsNeed : std::uint8_t { AsBefore, Needed, NotNeeded };

DesktopEventsNeed desktopEventsNeed(const IndicatorEvent& event);

BindingState bindingState(const OverlayState& state);

// Applies `event` to the record as the table above says and returns what to do with the window.
IndicatorCommand decide(OverlayState& state, const IndicatorEvent& event, DesktopFacts& facts);
