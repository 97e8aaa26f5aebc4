#include "overlay/binding.h"

BindingState bindingState(const OverlayState& state) {
  if (state.bound) return state.targetLost ? BindingState::Lost : BindingState::Bound;
  return state.candidatePending ? BindingState::Armed : BindingState::Idle;
}

bool hideArms(const OverlayState& state) {
  const BindingState binding = bindingState(state);
  return binding == BindingState::Idle || binding == BindingState::Armed;
}

void armOnHide(OverlayState& state, HWND browserInFront) {
  if (!hideArms(state)) return;
  state.candidateWindow = browserInFront;
  state.candidatePending = browserInFront != nullptr;
}

void releaseOnStop(OverlayState& state) {
  state.candidatePending = false;
  state.bound = false;
  state.targetLost = false;
}

bool followsBoundWindow(const OverlayState& state) {
  const BindingState binding = bindingState(state);
  return binding == BindingState::Bound || binding == BindingState::Lost;
}

void loseIfGone(OverlayState& state, bool boundWindowExists) {
  if (bindingState(state) == BindingState::Bound && !boundWindowExists) state.targetLost = true;
}

bool applyWindowTest(OverlayState& state, HWND browserInFront) {
  if (browserInFront == nullptr) return false;
  switch (bindingState(state)) {
    case BindingState::Armed:
      if (browserInFront != state.candidateWindow) return false;
      state.boundWindow = browserInFront;
      state.bound = true;
      state.candidatePending = false;
      return true;
    case BindingState::Bound:
      return browserInFront == state.boundWindow;
    case BindingState::Idle:
    case BindingState::Lost:
      return false;
  }
  return false;
}

bool dropClampsInto(const OverlayState& state, HWND browserInFront) {
  return followsBoundWindow(state) && browserInFront != nullptr &&
         browserInFront == state.boundWindow;
}
