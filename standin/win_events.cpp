// WinEvents as the system raises them for out-of-context subscribers: a subscription belongs to
// the thread that made it, only that thread can end it, and its callbacks run on that thread
// when it next retrieves messages, never inside the call that changed the desktop.
#include "standin/state.h"

namespace standin::detail {
namespace {

bool wants(const standin::WinEventHookRecord& hook, DWORD event, const Window& window) {
  if (event < hook.eventMin || event > hook.eventMax) return false;
  if (hook.processId != 0 && hook.processId != window.processId) return false;
  if (hook.threadId != 0 && hook.threadId != window.threadId) return false;
  // Every subscriber is in this process: "own process" is the process of the window, whichever
  // thread made it or changed it.
  if ((hook.flags & WINEVENT_SKIPOWNPROCESS) != 0 && window.processId == kSelfProcessId) {
    return false;
  }
  if ((hook.flags & WINEVENT_SKIPOWNTHREAD) != 0 && window.hostOwned &&
      window.threadId == hook.subscriberThreadId) {
    return false;
  }
  return true;
}

DWORD tickCount() {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

}  // namespace

void raiseWinEvent(Desktop& d, DWORD event, HWND window, LONG objectId, LONG childId) {
  const Window* record = findWindowRecord(d, window);
  if (record == nullptr) return;
  for (const auto& [value, hook] : d.winEventHooks) {
    if (!wants(hook.record, event, *record)) continue;
    ThreadQueue& queue = d.queues[hook.record.subscriberThreadId];
    queue.winEvents.push_back(PendingWinEvent{asHandle<HWINEVENTHOOK>(value), event, window,
                                              objectId, childId, record->threadId, tickCount()});
    queue.wake.notify_all();
  }
}

void changeForeground(Desktop& d, HWND window) {
  if (d.foreground == window) return;
  d.foreground = window;
  if (window != nullptr) raiseWinEvent(d, EVENT_SYSTEM_FOREGROUND, window);
}

std::optional<PendingWinEvent> nextWinEvent(Desktop& d, ThreadQueue& queue, WINEVENTPROC& proc) {
  while (!queue.winEvents.empty()) {
    const PendingWinEvent event = queue.winEvents.front();
    queue.winEvents.pop_front();
    // An event queued before its subscription ended is not delivered.
    auto hook = d.winEventHooks.find(handleValue(event.hook));
    if (hook == d.winEventHooks.end()) continue;
    proc = hook->second.proc;
    return event;
  }
  return std::nullopt;
}

void unhookThread(Desktop& d, DWORD threadId) {
  for (auto it = d.winEventHooks.begin(); it != d.winEventHooks.end();) {
    it = it->second.record.subscriberThreadId == threadId ? d.winEventHooks.erase(it)
                                                          : std::next(it);
  }
}

}  // namespace standin::detail

using namespace standin::detail;

HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE /*module*/, WINEVENTPROC proc,
                              DWORD processId, DWORD threadId, DWORD flags) {
  const DWORD self = currentThreadId();
  auto [d, lock] = lockedDesktop();
  recordCall(d, "SetWinEventHook", {eventMin, eventMax, processId, threadId, flags});
  // A callback that runs inside other processes needs a library to load there, which the
  // stand-in has none of.
  if (d.faults.setWinEventHook || proc == nullptr || eventMin > eventMax ||
      (flags & WINEVENT_INCONTEXT) != 0) {
    return nullptr;
  }
  const std::uintptr_t handle = newHandle();
  d.winEventHooks[handle] = WinEventHook{
      standin::WinEventHookRecord{eventMin, eventMax, processId, threadId, flags, self}, proc};
  d.queues[self];  // the subscriber's thread now has a queue for its events
  return asHandle<HWINEVENTHOOK>(handle);
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook) {
  const DWORD self = currentThreadId();
  auto [d, lock] = lockedDesktop();
  recordCall(d, "UnhookWinEvent", {standin::handleId(hook)});
  auto found = d.winEventHooks.find(handleValue(hook));
  // Only the thread that subscribed can end the subscription.
  if (found == d.winEventHooks.end() || found->second.record.subscriberThreadId != self) {
    return FALSE;
  }
  d.winEventHooks.erase(found);
  return TRUE;
}
