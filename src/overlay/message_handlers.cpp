#include "overlay/message_handlers.h"

#include "overlay/decision.h"
#include "overlay/placement.h"

LRESULT onHostState(OverlayState& state, const StateMessage& message) {
  IndicatorEvent event{IndicatorEventKind::Update, message.recording, message.targetTabActive,
                       message.targetWindowFocused};
  if (message.kind == MessageKind::Hide) event = IndicatorEvent{IndicatorEventKind::Hide};
  return handleIndicatorEvent(state, event) ? 1 : 0;
}

LRESULT onHostInvalidOrClosed(OverlayState& state) {
  handleIndicatorEvent(state, IndicatorEvent{IndicatorEventKind::InvalidOrClosed});
  return 0;
}
