#include "overlay/message_handlers.h"

#include "overlay/desktop_events.h"
#include "overlay/placement.h"
#include "overlay/rules/decision.h"

LRESULT onHostState(OverlayState& state, const StateMessage& message) {
  IndicatorEvent event{IndicatorEventKind::Update, message.recording, message.targetTabActive,
                       message.targetWindowFocused};
  if (message.kind == MessageKind::Hide) event = IndicatorEvent{IndicatorEventKind::Hide};
  switch (desktopEventsNeed(event)) {
    case DesktopEventsNeed::Needed:
      state.desktopEvents->subscribe();
      break;
    case DesktopEventsNeed::NotNeeded:
      state.desktopEvents->release();
      break;
    case DesktopEventsNeed::AsBefore:
      break;
  }
  return updatePlacement(state, event) ? 1 : 0;
}
