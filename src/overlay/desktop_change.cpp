#include "overlay/desktop_change.h"

#include "overlay/binding.h"
#include "overlay/placement.h"

DesktopChange classifyDesktopEvent(const OverlayState& state, DWORD event, HWND window,
                                   LONG objectId, LONG childId) {
  // Carets, scroll bars and other parts of a window raise the same events under its handle.
  if (objectId != OBJID_WINDOW || childId != CHILDID_SELF || window == nullptr) {
    return DesktopChange::None;
  }
  const BindingState binding = bindingState(state);
  switch (event) {
    case EVENT_SYSTEM_FOREGROUND:
      return DesktopChange::Place;
    case EVENT_SYSTEM_MINIMIZESTART: {
      const bool showing = state.recording && state.targetTabActive && state.targetWindowFocused;
      return showing && binding == BindingState::Bound && window == state.boundWindow
                 ? DesktopChange::WindowTestFails
                 : DesktopChange::None;
    }
    case EVENT_OBJECT_DESTROY:
      if (binding == BindingState::Bound && window == state.boundWindow) {
        return DesktopChange::Place;
      }
      if (binding == BindingState::Armed && window == state.candidateWindow) {
        return DesktopChange::Place;
      }
      return DesktopChange::None;
    default:
      return DesktopChange::None;
  }
}

void followDesktopChange(OverlayState& state, DWORD event, HWND window, LONG objectId,
                         LONG childId) {
  switch (classifyDesktopEvent(state, event, window, objectId, childId)) {
    case DesktopChange::None:
      return;
    case DesktopChange::Place:
      updatePlacement(state);
      return;
    case DesktopChange::WindowTestFails:
      failWindowTest(state);
      return;
  }
}
