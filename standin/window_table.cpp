// The desktop's windows as Windows keeps them: looking a handle up, owned windows, the z-order,
// activation and the foreground window, visibility and the minimised state.
#include <algorithm>

#include "standin/state.h"

namespace standin::detail {
namespace {

// What the system would activate: a visible window on screen that does not refuse activation.
bool canTakeFront(const Window& window) {
  return window.record.exists && window.record.visible && !window.iconic &&
         (window.record.exStyle & WS_EX_NOACTIVATE) == 0;
}

}  // namespace

Window* findWindowRecord(Desktop& d, HWND window) {
  auto found = d.windows.find(handleValue(window));
  return found == d.windows.end() ? nullptr : &found->second;
}

Window* liveWindow(Desktop& d, HWND window) {
  Window* record = findWindowRecord(d, window);
  return record != nullptr && record->record.exists ? record : nullptr;
}

std::vector<HWND> ownedWindows(Desktop& d, HWND owner) {
  std::vector<const Window*> owned;
  if (owner == nullptr) return {};
  for (const auto& [value, window] : d.windows) {
    if (window.record.exists && window.owner == owner) owned.push_back(&window);
  }
  std::sort(owned.begin(), owned.end(),
            [](const Window* a, const Window* b) { return a->zStamp < b->zStamp; });
  std::vector<HWND> handles;
  for (const Window* window : owned) handles.push_back(window->handle);
  return handles;
}

void raise(Desktop& d, Window& window) {
  window.zStamp = ++d.zCounter;
  // An owned window is always above its owner. Owners are set at creation to windows that
  // already exist, so the chain has no loop.
  for (HWND owned : ownedWindows(d, window.handle)) raise(d, *findWindowRecord(d, owned));
}

std::vector<HWND> zOrder(Desktop& d) {
  std::vector<std::pair<HWND, const Window*>> live;
  for (const auto& [value, window] : d.windows) {
    if (window.record.exists) live.emplace_back(asHandle<HWND>(value), &window);
  }
  std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) {
    if (a.second->record.topmost != b.second->record.topmost) return a.second->record.topmost;
    return a.second->zStamp > b.second->zStamp;
  });
  std::vector<HWND> order;
  for (const auto& entry : live) order.push_back(entry.first);
  return order;
}

void activate(Desktop& d, HWND handle, Window& window) {
  changeForeground(d, handle);
  raise(d, window);
}

void passForeground(Desktop& d, HWND leaving) {
  if (d.foreground != leaving) return;
  // No event for the moment without a front: only the window that takes it is announced.
  d.foreground = nullptr;
  // A popup that closes or hides gives the front back to its owner.
  const Window* left = findWindowRecord(d, leaving);
  if (left != nullptr && (left->record.style & WS_POPUP) != 0 && left->owner != nullptr) {
    const Window* owner = liveWindow(d, left->owner);
    if (owner != nullptr && canTakeFront(*owner)) {
      changeForeground(d, left->owner);
      return;
    }
  }
  for (HWND candidate : zOrder(d)) {
    if (candidate != leaving && canTakeFront(*findWindowRecord(d, candidate))) {
      changeForeground(d, candidate);
      return;
    }
  }
}

void wakeOwner(Desktop& d, const Window& window) {
  if (!window.hostOwned) return;
  auto queue = d.queues.find(window.threadId);
  if (queue != d.queues.end()) queue->second.wake.notify_all();
}

void showWindow(Desktop& d, Window& window) {
  if (window.record.visible) return;
  window.record.visible = true;
  if (window.hostOwned) {
    window.needsPaint = true;
    wakeOwner(d, window);
  }
}

void hideWindow(Desktop& d, HWND handle, Window& window) {
  window.record.visible = false;
  passForeground(d, handle);
}

void minimise(Desktop& d, HWND handle, Window& window) {
  if (!window.iconic) {
    raiseWinEvent(d, EVENT_SYSTEM_MINIMIZESTART, handle);
    window.iconic = true;
    window.restoredRect = window.record.rect;
    window.record.rect = kMinimisedRect;
    // The windows it owns go out of sight with it.
    for (HWND owned : ownedWindows(d, handle)) {
      Window& ownedWindow = *findWindowRecord(d, owned);
      if (!ownedWindow.record.visible) continue;
      ownedWindow.hiddenWithOwner = true;
      hideWindow(d, owned, ownedWindow);
    }
  }
  passForeground(d, handle);
}

void restore(Desktop& d, Window& window) {
  if (!window.iconic) return;
  window.iconic = false;
  window.record.rect = window.restoredRect;
  // What minimising hid comes back; an owned window hidden by its own program stays hidden.
  for (HWND owned : ownedWindows(d, window.handle)) {
    Window& ownedWindow = *findWindowRecord(d, owned);
    if (!ownedWindow.hiddenWithOwner) continue;
    ownedWindow.hiddenWithOwner = false;
    showWindow(d, ownedWindow);
  }
  if (window.hostOwned) {
    window.needsPaint = true;
    wakeOwner(d, window);
  }
}

bool applyShowCommand(Desktop& d, HWND handle, Window& window, int command) {
  const bool wasVisible = window.record.visible;
  switch (command) {
    case SW_HIDE:
      hideWindow(d, handle, window);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_MAXIMIZE:
      restore(d, window);
      showWindow(d, window);
      activate(d, handle, window);
      break;
    case SW_SHOW:
      showWindow(d, window);
      activate(d, handle, window);
      break;
    case SW_SHOWNOACTIVATE:
      restore(d, window);
      showWindow(d, window);
      break;
    case SW_SHOWNA:
      showWindow(d, window);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      // The window goes to the task bar and the next window takes the front.
      showWindow(d, window);
      minimise(d, handle, window);
      break;
    case SW_SHOWMINIMIZED:
      // Minimised, and active all the same.
      showWindow(d, window);
      minimise(d, handle, window);
      activate(d, handle, window);
      break;
    default:
      break;
  }
  return wasVisible;
}

void markGone(Desktop& d, HWND window) {
  Window* record = findWindowRecord(d, window);
  if (record == nullptr) return;
  // The windows it owns go first.
  for (HWND owned : ownedWindows(d, window)) {
    markGone(d, owned);
    dropSentMessages(d, owned);
  }
  record->record.exists = false;
  record->destroying = false;
  record->timers.clear();
  if (d.moveLoop && d.moveLoop->window == window) d.moveLoop.reset();
  raiseWinEvent(d, EVENT_OBJECT_DESTROY, window);
  passForeground(d, window);
}

}  // namespace standin::detail
