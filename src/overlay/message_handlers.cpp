#include "overlay/message_handlers.h"

#include "overlay/desktop_events.h"
#include "overlay/placement.h"
#include "overlay/rules/decision.h"

LRESULT onHostState(OverlayState& state, const StateMessage& message) {
  IndicatorEvent event{IndicatorEventKind::Update, message.recording, message.targetTabActive,
                       message.targetWindowFocused};
  if (message.kind == MessageKind::Hide) {
    event = IndicatorEvent{IndicatorEventKind::Hide};
  } else if (message.recording) {
    // The desktop's changes matter while a recording is reported, and wake the host for
    // nothing otherwise.
    state.desktopEvents->subscribe();
  } else {
    state.desktopEvents->release();
  }
  return updatePlacement(state, event) ? 1 : 0;
}
