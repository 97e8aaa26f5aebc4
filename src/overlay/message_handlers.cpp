#include "overlay/message_handlers.h"

#include "overlay/binding.h"
#include "overlay/browser_window.h"
#include "overlay/desktop_change.h"
#include "overlay/placement.h"

namespace {

void clearReportedFlags(OverlayState& state) {
  state.recording = false;
  state.targetTabActive = false;
  state.targetWindowFocused = false;
}

}  // namespace

LRESULT onHostState(OverlayState& state, const StateMessage& message) {
  if (message.kind == MessageKind::Hide) {
    // The front is looked at only when the hide can arm.
    if (hideArms(state)) armOnHide(state, browserWindowInFront(state.browserProcessId));
    clearReportedFlags(state);
  } else {
    if (!message.recording) releaseOnStop(state);
    // The desktop's changes matter while a recording is reported, and wake the host for
    // nothing otherwise.
    if (message.recording) {
      state.desktopEvents.subscribe(state, followDesktopChange);
    } else {
      state.desktopEvents.release();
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

void onHostClosed(OverlayState& state) {
  clearReportedFlags(state);
  hideIndicator(state);
}
