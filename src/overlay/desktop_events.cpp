#include "overlay/desktop_events.h"

#include <cstdint>

#include "overlay/placement.h"

namespace {

// Whose windows an event is heard for.
enum class EventScope : std::uint8_t {
  EveryProcess,    // every program's
  BrowserProcess,  // the browser's alone, when the browser that started the host is known
};

// Each WinEvent the indicator hears, whose windows it is heard for, and what it means for the
// indicator: the decision's event it becomes (overlay/rules/decision.h says what that does). The
// subscriptions are made from this table and every callback is read by it, so no event is
// subscribed without a meaning, nor the reverse.
//
// Another program taking the front is the point of the foreground event, so it is heard from
// every process. A minimise start or a destruction matters only for the bound window or the
// candidate, which are the browser's own windows: heard from the browser's process alone, other
// programs' windows coming and going do not wake the host. When the browser is not known (the
// image name decides), every event is heard from every process.
struct DesktopEventRow {
  DWORD event;
  EventScope scope;
  IndicatorEventKind meaning;
};
constexpr DesktopEventRow kEvents[] = {
    {EVENT_SYSTEM_FOREGROUND, EventScope::EveryProcess, IndicatorEventKind::ForegroundChanged},
    {EVENT_SYSTEM_MINIMIZESTART, EventScope::BrowserProcess, IndicatorEventKind::WindowMinimizing},
    {EVENT_OBJECT_DESTROY, EventScope::BrowserProcess, IndicatorEventKind::WindowDestroyed},
};

// The callback has no argument for a context: it finds the subscribed owner here. Set and read
// on the UI thread only, which is the one that subscribes and receives the callbacks.
DesktopEvents* listening = nullptr;
// An event handled now: the system also delivers callbacks while the UI thread waits inside a
// call (a move loop, a message sent to another thread), and the placement must not run inside
// itself. The one running reads the desktop afresh, and the tick catches anything later.
bool handling = false;

}  // namespace

bool indicatorEventFor(DWORD event, HWND window, LONG objectId, LONG childId, IndicatorEvent& out) {
  // Carets, scroll bars and other parts of a window raise the same events under its handle.
  if (objectId != OBJID_WINDOW || childId != CHILDID_SELF || window == nullptr) return false;
  for (const DesktopEventRow& row : kEvents) {
    if (row.event != event) continue;
    out = IndicatorEvent{row.meaning};
    out.window = window;
    return true;
  }
  return false;
}

DesktopEvents::DesktopEvents(OverlayState& state) : state_(state) { state.desktopEvents = this; }

DesktopEvents::~DesktopEvents() {
  release();
  if (state_.desktopEvents == this) state_.desktopEvents = nullptr;
}

void DesktopEvents::subscribe() {
  if (subscribed()) return;
  hooks_.clear();
  listening = this;
  const DWORD browserProcessId = state_.browserProcessId;
  for (const DesktopEventRow& row : kEvents) {
    const bool browserOnly = row.scope == EventScope::BrowserProcess && browserProcessId != 0;
    // Out of context, the callbacks come through this thread's message loop. From every
    // process, the indicator's own windows are skipped, being none of its business; from the
    // browser's alone there are none of them to skip, and the flag is left off: with it, Wine
    // drops the named process's minimise starts.
    const DWORD flags =
        browserOnly ? WINEVENT_OUTOFCONTEXT : WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
    hooks_.emplace_back(SetWinEventHook(row.event, row.event, nullptr, &DesktopEvents::onEvent,
                                        browserOnly ? browserProcessId : 0, 0, flags));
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
  IndicatorEvent change{};
  if (!indicatorEventFor(event, window, objectId, childId, change)) return;
  handling = true;
  updatePlacement(listening->state_, change);
  handling = false;
}
