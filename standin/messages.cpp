// Messages between threads and windows: the message loop, sent and posted messages, the quit
// request, timers delivered as WM_TIMER, and what a thread's end takes with it.
#include <optional>

#include "standin/state.h"

namespace standin::detail {
namespace {

// Whether the procedure running on this thread was handed a message sent by another thread.
thread_local bool handlingOtherThreadsMessage = false;

// A visible window of the thread whose contents are out of date.
HWND windowNeedingPaint(Desktop& d, DWORD threadId) {
  for (auto& [value, window] : d.windows) {
    if (window.hostOwned && window.threadId == threadId && window.record.exists &&
        window.record.visible && window.needsPaint) {
      return asHandle<HWND>(value);
    }
  }
  return nullptr;
}

struct DueTimer {
  HWND window;
  Timer* timer;
};

// The thread's timer that falls due first, due or not yet.
std::optional<DueTimer> earliestTimer(Desktop& d, DWORD threadId) {
  std::optional<DueTimer> earliest;
  for (auto& [value, window] : d.windows) {
    if (!window.hostOwned || window.threadId != threadId || !window.record.exists) {
      continue;
    }
    for (Timer& timer : window.timers) {
      if (!earliest || timer.due < earliest->timer->due) {
        earliest = DueTimer{asHandle<HWND>(value), &timer};
      }
    }
  }
  return earliest;
}

}  // namespace

void answer(SentMessage& sent, LRESULT result) {
  sent.result = result;
  sent.done = true;
  // Notified with the mutex held: once it is released the sender may return and take the
  // condition variable with its stack frame.
  sent.answered.notify_one();
}

void dropSentMessages(Desktop& d, HWND window) {
  const Window* record = findWindowRecord(d, window);
  if (record == nullptr || !record->hostOwned) return;
  auto queue = d.queues.find(record->threadId);
  if (queue == d.queues.end()) return;
  // A sender blocked on a window that is gone would otherwise wait for ever.
  auto& sent = queue->second.sent;
  for (auto it = sent.begin(); it != sent.end();) {
    if ((*it)->window == window) {
      answer(**it, 0);
      it = sent.erase(it);
    } else {
      ++it;
    }
  }
}

void endThread(DWORD threadId) {
  auto [d, lock] = lockedDesktop();
  for (auto& [value, record] : d.windows) {
    if (record.hostOwned && record.threadId == threadId && record.record.exists) {
      markGone(d, asHandle<HWND>(value));
    }
  }
  auto queue = d.queues.find(threadId);
  if (queue != d.queues.end()) {
    for (SentMessage* sent : queue->second.sent) answer(*sent, 0);
    d.queues.erase(queue);
  }
  unhookThread(d, threadId);
}

LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                      bool sentByOtherThread) {
  WNDPROC proc = nullptr;
  {
    auto [d, lock] = lockedDesktop();
    if (Window* record = liveWindow(d, window)) {
      proc = record->proc;
    }
  }
  if (proc == nullptr) return 0;
  // InSendMessage answers for the message the procedure is handling now, so a call made while
  // handling one restores the answer when it returns.
  const bool outer = handlingOtherThreadsMessage;
  handlingOtherThreadsMessage = sentByOtherThread;
  const LRESULT result = proc(window, message, wParam, lParam);
  handlingOtherThreadsMessage = outer;
  return result;
}

}  // namespace standin::detail

using namespace standin::detail;

BOOL GetMessageW(MSG* msg, HWND /*window*/, UINT /*filterMin*/, UINT /*filterMax*/) {
  // The host retrieves every message of its thread; filtering is not provided.
  if (msg == nullptr) {
    return -1;
  }
  Desktop& d = desktop();
  const DWORD self = currentThreadId();
  std::unique_lock lock(d.mutex);
  if (d.faults.getMessage) {
    return -1;
  }
  for (;;) {
    ThreadQueue& queue = d.queues[self];
    if (!queue.sent.empty()) {
      SentMessage* sent = queue.sent.front();
      queue.sent.pop_front();
      lock.unlock();
      const LRESULT result =
          callProcedure(sent->window, sent->message, sent->wParam, sent->lParam, true);
      lock.lock();
      answer(*sent, result);
      continue;
    }
    // Out-of-context WinEvents come like sent messages: run here, before anything posted.
    WINEVENTPROC proc = nullptr;
    if (const std::optional<PendingWinEvent> event = nextWinEvent(d, queue, proc)) {
      lock.unlock();
      proc(event->hook, event->event, event->window, event->objectId, event->childId,
           event->eventThreadId, event->timeMs);
      lock.lock();
      continue;
    }
    if (!queue.posted.empty()) {
      *msg = queue.posted.front();
      queue.posted.pop_front();
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    if (queue.quitPosted) {
      queue.quitPosted = false;
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(queue.quitCode);
      return FALSE;
    }
    if (HWND window = windowNeedingPaint(d, self)) {
      *msg = MSG{};
      msg->hwnd = window;
      msg->message = WM_PAINT;
      return TRUE;
    }
    const std::optional<DueTimer> timer = earliestTimer(d, self);
    const Clock::time_point now = Clock::now();
    if (timer && timer->timer->due <= now) {
      // The next period counts from this delivery, so a late thread gets one WM_TIMER, not a
      // backlog of them.
      timer->timer->due = now + std::chrono::milliseconds(timer->timer->elapseMs);
      *msg = MSG{};
      msg->hwnd = timer->window;
      msg->message = WM_TIMER;
      msg->wParam = timer->timer->id;
      return TRUE;
    }
    if (timer) {
      queue.wake.wait_until(lock, timer->timer->due);
    } else {
      queue.wake.wait(lock);
    }
  }
}

BOOL TranslateMessage(const MSG* /*msg*/) {
  // The host has no keyboard input to translate.
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) {
    return 0;
  }
  return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  Desktop& d = desktop();
  const DWORD self = currentThreadId();
  std::lock_guard lock(d.mutex);
  ThreadQueue& queue = d.queues[self];
  queue.quitPosted = true;
  queue.quitCode = exitCode;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Desktop& d = desktop();
  const DWORD self = currentThreadId();
  std::unique_lock lock(d.mutex);
  Window* target = liveWindow(d, window);
  // Another process's window answers nothing this desktop could run.
  if (target == nullptr || !target->hostOwned) {
    return 0;
  }
  if (target->threadId == self) {
    lock.unlock();
    return callProcedure(window, message, wParam, lParam);
  }
  SentMessage sent;
  sent.window = window;
  sent.message = message;
  sent.wParam = wParam;
  sent.lParam = lParam;
  ThreadQueue& queue = d.queues[target->threadId];
  queue.sent.push_back(&sent);
  queue.wake.notify_all();
  sent.answered.wait(lock, [&] { return sent.done; });
  return sent.result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  if (target == nullptr) {
    return FALSE;
  }
  // Another process's window takes the message out of this desktop's sight.
  if (!target->hostOwned) {
    return TRUE;
  }
  MSG posted{};
  posted.hwnd = window;
  posted.message = message;
  posted.wParam = wParam;
  posted.lParam = lParam;
  ThreadQueue& queue = d.queues[target->threadId];
  queue.posted.push_back(posted);
  queue.wake.notify_all();
  return TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "SetTimer",
             {standin::handleId(window), static_cast<std::int64_t>(id), elapseMs,
              static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(proc))});
  Window* target = liveWindow(d, window);
  // Timers deliver WM_TIMER to a window of the host; timer callbacks are not provided.
  if (target == nullptr || !target->hostOwned || proc != nullptr) {
    return 0;
  }
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(elapseMs);
  bool replaced = false;
  for (Timer& timer : target->timers) {
    if (timer.id == id) {
      timer.elapseMs = elapseMs;
      timer.due = due;
      replaced = true;
    }
  }
  if (!replaced) {
    target->timers.push_back(Timer{id, elapseMs, due});
  }
  // A thread asleep in GetMessageW must learn of the new deadline.
  wakeOwner(d, *target);
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "KillTimer", {standin::handleId(window), static_cast<std::int64_t>(id)});
  Window* target = liveWindow(d, window);
  if (target == nullptr) {
    return FALSE;
  }
  auto& timers = target->timers;
  for (auto it = timers.begin(); it != timers.end(); ++it) {
    if (it->id == id) {
      timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL InSendMessage() { return handlingOtherThreadsMessage ? TRUE : FALSE; }
