#include "overlay/message_handlers.h"

#include "overlay/browser_window.h"
#include "overlay/overlay_window.h"
#include "overlay/placement.h"

namespace {

void clearReportedFlags(OverlayState& state) {
  state.recording = false;
  state.targetTabActive = false;
  state.targetWindowFocused = false;
}

// A "hide" while idle or armed captures the browser window in front as the new candidate.
void captureCandidate(OverlayState& state) {
  HWND browser = nullptr;
  if (findForegroundBrowserWindow(browser)) {
    state.candidateWindow = browser;
    state.candidatePending = true;
  } else {
    state.candidateWindow = nullptr;
    state.candidatePending = false;
  }
}

}  // namespace

LRESULT onHostState(OverlayState& state, const StateMessage& message) {
  if (message.kind == MessageKind::Hide) {
    if (!state.bound && !state.targetLost) captureCandidate(state);
    clearReportedFlags(state);
  } else {
    if (!message.recording) {
      // The recording has stopped: back to idle, whatever was armed, bound or lost.
      state.candidatePending = false;
      state.bound = false;
      state.targetLost = false;
    }
    state.recording = message.recording;
    state.targetTabActive = message.targetTabActive;
    state.targetWindowFocused = message.targetWindowFocused;
  }
  return updatePlacement(state) ? 1 : 0;
}

LRESULT onHostInvalid(OverlayState& state) {
  clearReportedFlags(state);
  hideIndicator(state);
  return 0;
}

LRESULT onHostClosed(OverlayState& state) {
  clearReportedFlags(state);
  hideIndicator(state);
  destroyIndicatorWindow(state);
  return 0;
}
