// The binding of the indicator to one browser window: its four states, and every transition
// between them as a function of the record and of the facts that decide it (the browser window
// in front, as findForegroundBrowserWindow gives it, null when there is none; whether the bound
// window still exists). Nothing here asks the system. Only the decision (overlay/decision.h)
// applies these rules, at the points of its table where the binding changes.
//
//   state  in the record
//   idle   neither candidatePending nor bound
//   armed  candidatePending: a "hide" found candidateWindow in front
//   bound  bound, not targetLost: the indicator belongs to boundWindow
//   lost   bound and targetLost: boundWindow is gone; only a stopped recording leaves it
//
//   from         what happens                                    to
//   idle, armed  a "hide", a browser window in front             armed, with it the candidate
//   idle, armed  a "hide", none in front                         idle
//   bound, lost  a "hide"                                        unchanged
//   any          an "update" with recording false                idle
//   any          an "update" recording, an invalid frame         unchanged
//   bound        a placement finds the bound window gone         lost
//   armed        the window test, the candidate in front         bound to it; the test passes
//   bound        the window test, the bound window in front      bound; the test passes
//   any          the window test otherwise                       unchanged; the test fails
//   bound, lost  a drop, the bound window in front               unchanged; the drop is
//                                                                clamped into that window
#pragma once

#include <cstdint>

#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"

enum class BindingState : std::uint8_t { Idle, Armed, Bound, Lost };

BindingState bindingState(const OverlayState& state);

// Whether a "hide" looks for a new candidate: only while idle or armed, so only then does the
// caller need the browser window in front.
bool hideArms(const OverlayState& state);

// A "hide" while idle or armed: the browser window in front becomes the candidate, or, with
// none in front, nothing stays armed. Bound or lost, nothing changes.
void armOnHide(OverlayState& state, HWND browserInFront);

// An "update" with recording false: back to idle, whatever was armed, bound or lost.
void releaseOnStop(OverlayState& state);

// Whether the bound window's existence and a drop over it matter: while bound or lost.
bool followsBoundWindow(const OverlayState& state);

// Run first at every placement: a bound window that no longer exists leaves the state lost.
void loseIfGone(OverlayState& state, bool boundWindowExists);

// Takes the window test of a placement: true when `browserInFront` is the bound window, or the
// armed candidate, which then becomes the bound window.
bool applyWindowTest(OverlayState& state, HWND browserInFront);

// Whether a drop is clamped into `browserInFront`: it is the bound window, bound or lost.
bool dropClampsInto(const OverlayState& state, HWND browserInFront);
