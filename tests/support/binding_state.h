// The binding state of an indicator's record, named: the four combinations its binding flags
// take (idle, armed, bound, lost), as tests and benchmarks check them.
#pragma once

#include "overlay/overlay_state.h"

// The four combinations the binding flags take.
enum class BindingState { Idle, Armed, Bound, Lost };

constexpr BindingState bindingState(const OverlayState& state) {
  if (state.bound) return state.targetLost ? BindingState::Lost : BindingState::Bound;
  return state.candidatePending ? BindingState::Armed : BindingState::Idle;
}
