// The desktop as tests script and inspect it: reset, other processes' windows, the screen,
// faults, the host's windows and classes, and the call log.
#include "standin/desktop.h"

#include "standin/state.h"

namespace standin::detail {
namespace {

HWND addForeignWindow(Desktop& d, DWORD processId, RECT rect) {
  const std::uintptr_t value = newHandle();
  Window& window = d.windows[value];
  window.processId = processId;
  window.threadId = newThreadId();
  window.record.exists = true;
  window.record.visible = true;
  window.record.rect = rect;
  return asHandle<HWND>(value);
}

}  // namespace

void restoreInitialState(Desktop& d) {
  d.faults = Faults{};
  d.screenWidth = 1920;
  d.screenHeight = 1080;
  d.systemDpi = 96;
  d.dpiAwarenessSet = false;

  d.classes.clear();
  d.windows.clear();
  for (auto& [threadId, queue] : d.queues) {
    for (SentMessage* sent : queue.sent) {
      answer(*sent, 0);
    }
  }
  d.queues.clear();
  d.foreground = nullptr;

  d.processImages.clear();
  d.processImages[kSelfProcessId] = kSelfImagePath;
  d.refusedProcesses.clear();
  d.failingImageQueries.clear();
  d.processHandles.clear();
  d.nextProcessId = 2000;
  resetThreads(d);

  resetGdi(d);
  d.registry.clear();
  d.openRegistryKeys.clear();
  d.fileModes.clear();
  d.calls.clear();
}

}  // namespace standin::detail

namespace standin {

using detail::Desktop;
using detail::desktop;

void resetDesktop() {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  detail::restoreInitialState(d);
}

HWND addWindow(const std::wstring& imagePath, RECT rect) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const DWORD processId = d.nextProcessId;
  d.nextProcessId += 4;
  d.processImages[processId] = imagePath;
  return detail::addForeignWindow(d, processId, rect);
}

HWND addOrphanWindow(RECT rect) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  return detail::addForeignWindow(d, 0, rect);
}

DWORD processOf(HWND window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const detail::Window* record = detail::findWindowRecord(d, window);
  return record != nullptr ? record->processId : 0;
}

void setForeground(HWND window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.foreground = window;
}

void setVisible(HWND window, bool visible) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  detail::Window* record = detail::liveWindow(d, window);
  if (record == nullptr) {
    return;
  }
  if (visible) {
    detail::showWindow(d, *record);
  } else {
    record->record.visible = false;
  }
}

void moveWindow(HWND window, RECT rect) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (detail::Window* record = detail::liveWindow(d, window)) {
    record->record.rect = rect;
  }
}

void closeWindow(HWND window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  detail::markGone(d, window);
}

void setRectReadable(HWND window, bool readable) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (detail::Window* record = detail::findWindowRecord(d, window)) {
    record->rectReadable = readable;
  }
}

void refuseOpenProcess(DWORD processId, bool refuse) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (refuse) {
    d.refusedProcesses.insert(processId);
  } else {
    d.refusedProcesses.erase(processId);
  }
}

void failImageQuery(DWORD processId, bool fail) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (fail) {
    d.failingImageQueries.insert(processId);
  } else {
    d.failingImageQueries.erase(processId);
  }
}

void setScreenSize(int width, int height) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.screenWidth = width;
  d.screenHeight = height;
}

void setSystemDpi(UINT dpi) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.systemDpi = dpi;
}

Faults& faults() {
  // Set by the test before the host's threads start, so that starting them orders these
  // writes before every read.
  return desktop().faults;
}

HWND findWindow(const std::wstring& className) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  // Handles only grow, so the last match in handle order is the most recent window.
  for (auto it = d.windows.rbegin(); it != d.windows.rend(); ++it) {
    if (it->second.hostOwned && it->second.record.className == className) {
      return detail::asHandle<HWND>(it->first);
    }
  }
  return nullptr;
}

WindowRecord windowRecord(HWND window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const detail::Window* found = detail::findWindowRecord(d, window);
  if (found == nullptr) {
    return WindowRecord{};
  }
  WindowRecord record = found->record;
  for (const detail::Timer& timer : found->timers) {
    record.timers.push_back(TimerRecord{timer.id, timer.elapseMs});
  }
  return record;
}

std::optional<WNDCLASSEXW> registeredClass(const std::wstring& className) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  auto found = d.classes.find(className);
  if (found == d.classes.end()) {
    return std::nullopt;
  }
  return found->second.registered;
}

bool dpiAwarenessSet() {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  return d.dpiAwarenessSet;
}

int waitingSenders(HWND window) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  const detail::Window* record = detail::findWindowRecord(d, window);
  if (record == nullptr) {
    return 0;
  }
  auto queue = d.queues.find(record->threadId);
  if (queue == d.queues.end()) {
    return 0;
  }
  int waiting = 0;
  for (const detail::SentMessage* sent : queue->second.sent) {
    if (sent->window == window) {
      ++waiting;
    }
  }
  return waiting;
}

const std::vector<Call>& calls() {
  // Read by the test once the host's threads have stopped calling.
  return desktop().calls;
}

std::vector<Call> callsNamed(const std::string& name) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  std::vector<Call> named;
  for (const Call& call : d.calls) {
    if (call.name == name) {
      named.push_back(call);
    }
  }
  return named;
}

void clearCalls() {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  d.calls.clear();
}

std::int64_t handleId(const void* handle) {
  // A handle's value is its number: stable, unique in the process, 0 for null and -1 for
  // HWND_TOPMOST.
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace standin
