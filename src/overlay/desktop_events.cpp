#include "overlay/desktop_events.h"

namespace {

constexpr DWORD kEvents[] = {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MINIMIZESTART,
                             EVENT_OBJECT_DESTROY};

// The callback has no argument for a context: it finds the subscribed owner here. Set and read
// on the UI thread only, which is the one that subscribes and receives the callbacks.
DesktopEvents* listening = nullptr;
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

void DesktopEvents::subscribe(OverlayState& state, DesktopEventSink sink) {
  if (subscribed()) return;
  static_assert(sizeof(kEvents) / sizeof(kEvents[0]) == kHookCount);
  state_ = &state;
  sink_ = sink;
  listening = this;
  for (std::size_t i = 0; i < kHookCount; ++i) {
    // Out of context, the callbacks come through this thread's message loop; the indicator's
    // own windows are none of its business.
    hooks_[i].reset(SetWinEventHook(kEvents[i], kEvents[i], nullptr, &DesktopEvents::onEvent, 0, 0,
                                    WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS));
  }
}

void DesktopEvents::release() {
  for (WinEventHook& hook : hooks_) hook.reset();
  if (listening == this) listening = nullptr;
}

bool DesktopEvents::subscribed() const {
  for (const WinEventHook& hook : hooks_) {
    if (hook) return true;
  }
  return false;
}

bool DesktopEvents::owns(HWINEVENTHOOK hook) const {
  if (hook == nullptr) return false;
  for (const WinEventHook& own : hooks_) {
    if (own.get() == hook) return true;
  }
  return false;
}

void CALLBACK DesktopEvents::onEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId,
                                     LONG childId, DWORD /*eventThread*/, DWORD /*eventTime*/) {
  // A callback already queued when its subscription ended finds nobody.
  if (listening == nullptr || handling || !listening->owns(hook)) return;
  handling = true;
  listening->sink_(*listening->state_, event, window, objectId, childId);
  handling = false;
}
