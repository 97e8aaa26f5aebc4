#include "overlay/desktop_events.h"

#include "overlay/desktop_change.h"
#include "overlay/overlay_state.h"
#include "overlay/placement.h"

namespace {

constexpr DWORD kEvents[] = {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MINIMIZESTART,
                             EVENT_OBJECT_DESTROY};

// The callback has no argument for a context: it finds the subscribed record here. Set and read
// on the UI thread only, which is the one that subscribes and receives the callbacks.
OverlayState* subscriber = nullptr;
// An event handled now: the system also delivers callbacks while the UI thread waits inside a
// call (a move loop, a message sent to another thread), and the placement must not run inside
// itself. The one running reads the desktop afresh, and the tick catches anything later.
bool handling = false;

}  // namespace

DesktopEvents& DesktopEvents::operator=(const DesktopEvents& other) {
  if (this != &other) release();
  return *this;
}

DesktopEvents::~DesktopEvents() { release(); }

void DesktopEvents::subscribe(OverlayState& state) {
  if (subscribed()) return;
  static_assert(sizeof(kEvents) / sizeof(kEvents[0]) == kHookCount);
  for (std::size_t i = 0; i < kHookCount; ++i) {
    // Out of context, the callbacks come through this thread's message loop; the indicator's
    // own windows are none of its business.
    hooks_[i] = SetWinEventHook(kEvents[i], kEvents[i], nullptr, &DesktopEvents::onEvent, 0, 0,
                                WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  }
  subscriber = &state;
}

void DesktopEvents::release() {
  for (HWINEVENTHOOK& hook : hooks_) {
    if (hook != nullptr) UnhookWinEvent(hook);
    hook = nullptr;
  }
  if (subscriber != nullptr && &subscriber->desktopEvents == this) subscriber = nullptr;
}

bool DesktopEvents::subscribed() const {
  for (const HWINEVENTHOOK hook : hooks_) {
    if (hook != nullptr) return true;
  }
  return false;
}

bool DesktopEvents::owns(HWINEVENTHOOK hook) const {
  if (hook == nullptr) return false;
  for (const HWINEVENTHOOK own : hooks_) {
    if (own == hook) return true;
  }
  return false;
}

void CALLBACK DesktopEvents::onEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId,
                                     LONG childId, DWORD /*eventThread*/, DWORD /*eventTime*/) {
  if (subscriber == nullptr || handling || !subscriber->desktopEvents.owns(hook)) return;
  OverlayState& state = *subscriber;
  const DesktopChange change = classifyDesktopEvent(state, event, window, objectId, childId);
  if (change == DesktopChange::None) return;
  handling = true;
  if (change == DesktopChange::Place) {
    updatePlacement(state);
  } else {
    failWindowTest(state);
  }
  handling = false;
}
