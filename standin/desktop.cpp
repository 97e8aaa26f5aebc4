// The desktop as tests script and inspect it: reset, other processes' windows, the screen,
// faults, the host's windows and classes, and the call log.
#include "standin/desktop.h"

#include <cstring>

#include "standin/state.h"

namespace standin::detail {
namespace {

// Adds a window that is visible from the start, on a thread id of its own, and raises it. The
// caller holds the desktop's lock: `d` comes from its lockedDesktop(), and no lock is taken here.
HWND addForeignWindow(Desktop& d, DWORD processId, RECT rect) {
  const std::uintptr_t value = newHandle();
  Window& window = d.windows[value];
  window.handle = asHandle<HWND>(value);
  window.processId = processId;
  window.threadId = newThreadId();
  window.record.exists = true;
  window.record.visible = true;
  window.record.rect = rect;
  raise(d, window);
  return asHandle<HWND>(value);
}

// Another window of the process and thread that made `sibling`, or null when it is gone.
HWND addWindowBeside(Desktop& d, HWND sibling, RECT rect) {
  const Window* siblingRecord = liveWindow(d, sibling);
  if (siblingRecord == nullptr) return nullptr;
  // Both ids are copied before the new window goes into the table, so the sibling's record is not
  // needed after that.
  const DWORD processId = siblingRecord->processId;
  const DWORD threadId = siblingRecord->threadId;
  const HWND window = addForeignWindow(d, processId, rect);
  // addForeignWindow has just given the window a new thread id; the sibling's replaces it, so that
  // both windows belong to one thread.
  findWindowRecord(d, window)->threadId = threadId;
  return window;
}

// The window the pointer is over: the first visible, not minimised one in z-order whose
// rectangle holds the point.
HWND windowAt(Desktop& d, POINT at) {
  for (HWND candidate : zOrder(d)) {
    const Window& window = *findWindowRecord(d, candidate);
    const RECT& r = window.record.rect;
    // Right and bottom are exclusive: a window from x = 0 to 100 holds 99 but not 100, so two
    // windows side by side never both claim a pixel.
    if (window.record.visible && !window.iconic && at.x >= r.left && at.x < r.right &&
        at.y >= r.top && at.y < r.bottom) {
      return candidate;
    }
  }
  return nullptr;
}

// The window under the pointer, when it is one of the host's with a procedure to ask.
HWND hostWindowAt(POINT at, bool activateOthers) {
  // The lock ends with this function, so the callers send their messages without it, and the
  // window procedure can call back into the desktop.
  auto [d, lock] = lockedDesktop();
  // The pointer's place is recorded before the search, so it is right even when no window is hit.
  d.pointer = at;
  const HWND target = windowAt(d, at);
  if (target == nullptr) return nullptr;
  Window& window = *findWindowRecord(d, target);
  if (window.hostOwned && window.proc != nullptr) return target;
  // Another program's window: the system activates it on a press and shows the arrow.
  if (activateOthers) activate(d, target, window);
  d.cursor = asHandle<HCURSOR>(kArrowCursor);
  return nullptr;
}

// Each coordinate keeps its low 16 bits. On a monitor left of the origin x = -5 travels as 0xFFFB,
// and the receiver must read it back as a signed word to get -5.
LPARAM pointAsLParam(POINT at) { return MAKELPARAM(at.x, at.y); }

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

}  // namespace standin::detail

namespace standin {

using detail::Desktop;
using detail::desktop;
using detail::lockedDesktop;

void resetDesktop() {
  auto [d, lock] = lockedDesktop();
  detail::restoreInitialState(d);
}

// Each call makes a new process: if the next id is 1000, this window gets 1000 and the next call
// 1004. For a second window of the same process use addWindowOf or addOwnedWindow.
HWND addWindow(const std::wstring& imagePath, RECT rect, DWORD style) {
  auto [d, lock] = lockedDesktop();
  const DWORD processId = d.nextProcessId;
  d.nextProcessId += 4;
  d.processImages[processId] = imagePath;
  const HWND window = detail::addForeignWindow(d, processId, rect);
  detail::findWindowRecord(d, window)->record.style = style;
  return window;
}

// The window has process id 0, and no image path is recorded for it.
HWND addOrphanWindow(RECT rect) {
  auto [d, lock] = lockedDesktop();
  return detail::addForeignWindow(d, 0, rect);
}

// The new window shares its owner's process and thread. When the owner is gone nothing is added
// and null comes back.
HWND addOwnedWindow(HWND owner, RECT rect, bool activate, DWORD style) {
  auto [d, lock] = lockedDesktop();
  const HWND window = detail::addWindowBeside(d, owner, rect);
  if (window == nullptr) return nullptr;
  detail::Window& record = *detail::findWindowRecord(d, window);
  record.owner = owner;
  record.record.style = style;
  record.record.topmost = detail::findWindowRecord(d, owner)->record.topmost;
  if (activate) {
    detail::activate(d, window, record);
  } else {
    // A window shown without activation carries the style that keeps a click from activating it.
    record.record.exStyle |= WS_EX_NOACTIVATE;
  }
  return window;
}

HWND addWindowOf(HWND sibling, RECT rect) {
  auto [d, lock] = lockedDesktop();
  return detail::addWindowBeside(d, sibling, rect);
}

// The flag changes before the raise, so the window is raised with its new standing. A window that
// is gone is left alone.
void setTopmost(HWND window, bool topmost) {
  auto [d, lock] = lockedDesktop();
  if (detail::Window* record = detail::liveWindow(d, window)) {
    record->record.topmost = topmost;
    detail::raise(d, *record);
  }
}

// 0 has two meanings here: no record of the window, or a window made by addOrphanWindow.
DWORD processOf(HWND window) {
  auto [d, lock] = lockedDesktop();
  const detail::Window* record = detail::findWindowRecord(d, window);
  return record != nullptr ? record->processId : 0;
}

// Null is a valid argument and leaves no window in the foreground; a handle that is not null but
// names no live window is refused, and nothing changes.
bool setForeground(HWND window) {
  auto [d, lock] = detail::lockedDesktop();
  detail::Window* record = detail::liveWindow(d, window);
  if (window != nullptr && record == nullptr) return false;
  detail::changeForeground(d, window);
  if (record != nullptr) detail::raise(d, *record);
  return true;
}

bool showWindow(HWND window, int command) {
  auto [d, lock] = detail::lockedDesktop();
  detail::Window* record = detail::liveWindow(d, window);
  return record != nullptr && detail::applyShowCommand(d, window, *record, command);
}

std::vector<HWND> zOrder() {
  auto [d, lock] = detail::lockedDesktop();
  return detail::zOrder(d);
}

void moveMouse(POINT at) {
  const HWND target = detail::hostWindowAt(at, false);
  if (target == nullptr) return;
  // The hit test comes first because its answer is the low word of WM_SETCURSOR's lParam, with the
  // mouse message in the high word.
  const LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, detail::pointAsLParam(at));
  SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
               MAKELPARAM(static_cast<int>(hit), static_cast<int>(WM_MOUSEMOVE)));
}

// Plays one button press in the system's order: hit test, then WM_MOUSEACTIVATE if the window is
// not in the foreground, then the button message. The later steps depend on the answers to the
// earlier ones.
void press(POINT at) {
  const HWND target = detail::hostWindowAt(at, true);
  if (target == nullptr) return;
  const LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, detail::pointAsLParam(at));
  bool eaten = false;
  if (GetForegroundWindow() != target) {
    // The system asks the window first, and activates it unless it refuses, by its answer or
    // by its style.
    const LRESULT answer =
        SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<int>(hit), static_cast<int>(WM_LBUTTONDOWN)));
    // Eating the click is separate from activating: MA_NOACTIVATEANDEAT does neither, while
    // MA_ACTIVATEANDEAT activates the window but still keeps the button message from it.
    eaten = answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT;
    auto [d, lock] = detail::lockedDesktop();
    // The window is looked up again, since its procedure has just run and may have destroyed it.
    detail::Window* record = detail::liveWindow(d, target);
    // The style and the answer must both allow it: WS_EX_NOACTIVATE prevents activation even when
    // the answer is MA_ACTIVATE.
    if (record != nullptr && (record->record.exStyle & WS_EX_NOACTIVATE) == 0 &&
        (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT)) {
      detail::activate(d, target, *record);
    }
  }
  if (eaten) return;
  // Outside the client area the hit code itself is wParam; HTCAPTION there is what makes Windows'
  // default procedure begin a move.
  if (hit == HTCLIENT) {
    SendMessageW(target, WM_LBUTTONDOWN, 0, detail::pointAsLParam(at));
  } else {
    SendMessageW(target, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), detail::pointAsLParam(at));
  }
}

void dragTo(POINT at) {
  HWND window = nullptr;
  {
    auto [d, lock] = detail::lockedDesktop();
    d.pointer = at;
    // Without a move loop only the pointer's place changes.
    if (!d.moveLoop) return;
    detail::Window* record = detail::liveWindow(d, d.moveLoop->window);
    if (record == nullptr) return;
    const RECT& start = d.moveLoop->start;
    // The offset is taken from the loop's anchor and applied to its starting rectangle. With the
    // anchor at (110, 120) and the start {100, 100, 218, 144}, dragging to (150, 130) gives dx =
    // 40, dy = 10 and {140, 110, 258, 154}.
    const LONG dx = at.x - d.moveLoop->anchor.x;
    const LONG dy = at.y - d.moveLoop->anchor.y;
    record->record.rect =
        RECT{start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
    window = d.moveLoop->window;
  }
  // Dragged onto a monitor of another DPI, the window is told inside the loop.
  detail::deliverDpiChange(window, at);
  // The loop goes on from where the window is now, at whatever size it took.
  auto [d, lock] = detail::lockedDesktop();
  const detail::Window* record = detail::liveWindow(d, window);
  // The window may have ended the loop or been destroyed while it handled the DPI change, so all
  // of it is checked again under the new lock.
  if (!d.moveLoop || d.moveLoop->window != window || record == nullptr) return;
  // Anchor and start must move together. If only one did, the next drag would add this step's
  // offset twice or lose it.
  d.moveLoop->anchor = at;
  d.moveLoop->start = record->record.rect;
}

void release(POINT at) {
  // The last stretch of the drag is played first, with any DPI change it brings, while the loop
  // still runs.
  dragTo(at);
  HWND window = nullptr;
  {
    auto [d, lock] = detail::lockedDesktop();
    if (!d.moveLoop) return;
    window = d.moveLoop->window;
    // The loop ends before WM_EXITSIZEMOVE is sent, so a handler that asks finds no move in
    // progress.
    d.moveLoop.reset();
  }
  SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
}

bool inMoveLoop() {
  auto [d, lock] = detail::lockedDesktop();
  return d.moveLoop.has_value();
}

HCURSOR cursor() {
  auto [d, lock] = detail::lockedDesktop();
  return d.cursor;
}

bool quitPending() {
  auto [d, lock] = detail::lockedDesktop();
  // Only the calling thread's queue is looked at, so ask on the thread whose quit message is of
  // interest. A thread without a queue has none pending.
  const auto queue = d.queues.find(detail::currentThreadId());
  return queue != d.queues.end() && queue->second.quitPosted;
}

void notifyWinEvent(DWORD event, HWND window, LONG objectId, LONG childId) {
  auto [d, lock] = detail::lockedDesktop();
  detail::raiseWinEvent(d, event, window, objectId, childId);
}

std::vector<WinEventHookRecord> winEventHooks() {
  auto [d, lock] = detail::lockedDesktop();
  std::vector<WinEventHookRecord> hooks;
  for (const auto& [value, hook] : d.winEventHooks) hooks.push_back(hook.record);
  return hooks;
}

// Lists the calling thread's undelivered events in queue order and leaves them in the queue.
std::vector<WinEventRecord> pendingWinEvents() {
  auto [d, lock] = detail::lockedDesktop();
  std::vector<WinEventRecord> pending;
  const auto queue = d.queues.find(detail::currentThreadId());
  if (queue == d.queues.end()) return pending;
  for (const detail::PendingWinEvent& event : queue->second.winEvents) {
    // What the end of a subscription took with it is not delivered.
    if (d.winEventHooks.count(detail::handleValue(event.hook)) == 0) continue;
    pending.push_back(WinEventRecord{event.event, event.window, event.objectId, event.childId});
  }
  return pending;
}

void signOut() {
  auto [d, lock] = detail::lockedDesktop();
  for (auto it = d.registry.begin(); it != d.registry.end();) {
    // erase returns the entry after the erased one, so the walk never steps from an iterator that
    // is no longer valid. Keys that are not volatile survive.
    it = it->second.volatileKey ? d.registry.erase(it) : std::next(it);
  }
}

void setVisible(HWND window, bool visible) {
  auto [d, lock] = lockedDesktop();
  detail::Window* record = detail::liveWindow(d, window);
  if (record == nullptr) {
    return;
  }
  if (visible) {
    detail::showWindow(d, *record);
  } else {
    // Hiding clears the flag alone; the rectangle and the minimised state stay as they were.
    record->record.visible = false;
  }
}

void moveWindow(HWND window, RECT rect) {
  auto [d, lock] = lockedDesktop();
  if (detail::Window* record = detail::liveWindow(d, window)) {
    // A minimised window keeps its place off screen and moves where it will be restored.
    (record->iconic ? record->restoredRect : record->record.rect) = rect;
  }
}

void closeWindow(HWND window) {
  auto [d, lock] = lockedDesktop();
  // Both steps happen under one lock, so no thread that takes it sees the window gone with its
  // sent messages still waiting.
  detail::markGone(d, window);
  detail::dropSentMessages(d, window);
}

void setRectReadable(HWND window, bool readable) {
  auto [d, lock] = lockedDesktop();
  if (detail::Window* record = detail::findWindowRecord(d, window)) {
    record->rectReadable = readable;
  }
}

// The refusal goes by process, so it covers all windows of that process. Repeating a call changes
// nothing.
void refuseOpenProcess(DWORD processId, bool refuse) {
  auto [d, lock] = lockedDesktop();
  if (refuse) {
    d.refusedProcesses.insert(processId);
  } else {
    d.refusedProcesses.erase(processId);
  }
}

void failImageQuery(DWORD processId, bool fail) {
  auto [d, lock] = lockedDesktop();
  if (fail) {
    d.failingImageQueries.insert(processId);
  } else {
    d.failingImageQueries.erase(processId);
  }
}

// Replaces the whole set of monitors, the first being the primary, and then tells the host's
// windows. The new set is in place before the first message goes out, so handlers that ask about
// the screens get the new answers.
void setMonitors(const std::vector<MonitorSpec>& specs) {
  // A desktop always has its primary monitor.
  if (specs.empty()) return;
  std::vector<HWND> told;
  bool workAreaChanged = false;
  RECT primary{};
  {
    auto [d, lock] = lockedDesktop();
    std::vector<detail::Monitor> next;
    for (const MonitorSpec& spec : specs) {
      detail::Monitor monitor{nullptr, spec};
      bool known = false;
      for (const detail::Monitor& old : d.monitors) {
        // A monitor is known by its full rectangle. One that changes only its DPI or work area
        // keeps its handle; one that is moved or resized gets a new handle, as a new monitor does.
        if (!detail::sameRect(old.spec.rect, spec.rect)) continue;
        monitor.handle = old.handle;
        workAreaChanged = workAreaChanged || !detail::sameRect(old.spec.work, spec.work);
        known = true;
      }
      if (!known) {
        monitor.handle = detail::asHandle<HMONITOR>(detail::newHandle());
        workAreaChanged = true;
      }
      next.push_back(monitor);
    }
    // This catches a monitor taken away: going from two to one, the remaining one matches its old
    // entry and nothing in the loop notices the loss.
    workAreaChanged = workAreaChanged || next.size() != d.monitors.size();
    d.monitors = std::move(next);
    primary = d.monitors.front().spec.rect;
    // The handles are gathered under the lock and messaged after it, because a window procedure
    // may create or destroy windows, which would disturb a walk over this table.
    for (const auto& [value, window] : d.windows) {
      if (window.hostOwned && window.record.exists) told.push_back(window.handle);
    }
  }
  for (HWND window : told) {
    // The DPI change comes first, then the new display size, then the work area. No pointer
    // position is passed, as no drag causes this change.
    detail::deliverDpiChange(window, std::nullopt);
    SendMessageW(window, WM_DISPLAYCHANGE, 32,
                 MAKELPARAM(primary.right - primary.left, primary.bottom - primary.top));
    // A change of DPI alone sends no work-area message.
    if (workAreaChanged) SendMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  }
}

std::vector<HMONITOR> monitors() {
  auto [d, lock] = lockedDesktop();
  std::vector<HMONITOR> handles;
  for (const detail::Monitor& monitor : d.monitors) handles.push_back(monitor.handle);
  return handles;
}

void setDpiUnaware(HWND window) {
  auto [d, lock] = lockedDesktop();
  if (const detail::Window* record = detail::findWindowRecord(d, window)) {
    // The mark is on the process, so it holds for its other windows too.
    d.dpiUnawareProcesses.insert(record->processId);
  }
}

void setSystemDpi(UINT dpi) {
  auto [d, lock] = lockedDesktop();
  // Only the value changes; unlike setMonitors, this sends the windows no message.
  d.systemDpi = dpi;
}

Faults& faults() {
  // Set by the test before the host's threads start, so that starting them orders these
  // writes before every read.
  return desktop().faults;
}

HWND findWindow(const std::wstring& className) {
  auto [d, lock] = lockedDesktop();
  // Handles only grow, so the last match in handle order is the most recent window.
  for (auto it = d.windows.rbegin(); it != d.windows.rend(); ++it) {
    // Windows of other processes are passed over, even with the same class name. Whether the match
    // still exists is not checked; windowRecord's `exists` tells.
    if (it->second.hostOwned && it->second.record.className == className) {
      return detail::asHandle<HWND>(it->first);
    }
  }
  return nullptr;
}

WindowRecord windowRecord(HWND window) {
  auto [d, lock] = lockedDesktop();
  const detail::Window* found = detail::findWindowRecord(d, window);
  if (found == nullptr) {
    return WindowRecord{};
  }
  // The result is a copy, with the timers added as they stand now; later changes to the window do
  // not show in it.
  WindowRecord record = found->record;
  for (const detail::Timer& timer : found->timers) {
    record.timers.push_back(TimerRecord{timer.id, timer.elapseMs});
  }
  return record;
}

std::optional<WNDCLASSEXW> registeredClass(const std::wstring& className) {
  auto [d, lock] = lockedDesktop();
  auto found = d.classes.find(className);
  if (found == d.classes.end()) {
    return std::nullopt;
  }
  return found->second.registered;
}

bool dpiAwarenessSet() {
  auto [d, lock] = lockedDesktop();
  return d.dpiAwarenessSet;
}

int waitingSenders(HWND window) {
  auto [d, lock] = lockedDesktop();
  const detail::Window* record = detail::findWindowRecord(d, window);
  if (record == nullptr) {
    return 0;
  }
  // Sent messages wait in the queue of the window's thread, which may serve several windows, hence
  // the filter by window below.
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

// Copies the matching calls in order under the lock, so unlike calls() it can be used while the
// host's threads still run.
std::vector<Call> callsNamed(const std::string& name) {
  auto [d, lock] = lockedDesktop();
  std::vector<Call> named;
  for (const Call& call : d.calls) {
    if (call.name == name) {
      named.push_back(call);
    }
  }
  return named;
}

void clearCalls() {
  auto [d, lock] = lockedDesktop();
  // This empties the very list that calls() returns by reference.
  d.calls.clear();
}

// ---- Drawing objects ----

int liveGdiObjects() {
  auto [d, lock] = detail::lockedDesktop();
  int live = 0;
  for (const auto& [value, object] : d.gdiObjects) {
    // Stock objects, objects already deleted and those the system has taken over are not the
    // program's to free, so they do not count. A live pen, a deleted bitmap and a memory context
    // together give 2.
    if (!object.stock && !object.deleted && !object.systemOwned) {
      ++live;
    }
  }
  for (const auto& [value, dc] : d.deviceContexts) {
    // Only memory contexts count; a window's context from BeginPaint is ended by EndPaint, not
    // deleted.
    if (dc.memory) {
      ++live;
    }
  }
  return live;
}

int deleteCount(HGDIOBJ object) {
  auto [d, lock] = detail::lockedDesktop();
  // A count rather than a flag, so that a test can tell one deletion from two; 0 means none was
  // recorded.
  auto found = d.deleteCounts.find(detail::handleValue(object));
  return found == d.deleteCounts.end() ? 0 : found->second;
}

// ---- Process handles ----

int openProcessHandles() {
  auto [d, lock] = detail::lockedDesktop();
  return static_cast<int>(d.processHandles.size());
}

// ---- The registry ----

void setRegistryValue(const std::wstring& key, const std::wstring& name, DWORD type,
                      std::vector<BYTE> data) {
  auto [d, lock] = detail::lockedDesktop();
  // Key and value names are folded in case, as the lookups below do, so they match however they
  // are spelt. A value already there is replaced, its type included.
  detail::createKey(d, detail::foldCase(key)).values[detail::foldCase(name)] =
      RegistryValue{type, std::move(data)};
}

void setRegistryDword(const std::wstring& key, const std::wstring& name, DWORD value) {
  std::vector<BYTE> data(sizeof value);
  // The bytes are stored as they lie in memory: on a little-endian machine 1 becomes 01 00 00 00.
  std::memcpy(data.data(), &value, sizeof value);
  setRegistryValue(key, name, REG_DWORD, std::move(data));
}

// A missing key and a missing value both give nullopt; registryKeyExists tells the two apart.
std::optional<RegistryValue> registryValue(const std::wstring& key, const std::wstring& name) {
  auto [d, lock] = detail::lockedDesktop();
  auto found = d.registry.find(detail::foldCase(key));
  if (found == d.registry.end()) {
    return std::nullopt;
  }
  auto value = found->second.values.find(detail::foldCase(name));
  if (value == found->second.values.end()) {
    return std::nullopt;
  }
  return value->second;
}

bool registryKeyExists(const std::wstring& key) {
  auto [d, lock] = detail::lockedDesktop();
  // A key without values counts as existing.
  return d.registry.count(detail::foldCase(key)) != 0;
}

int openRegistryKeys() {
  auto [d, lock] = detail::lockedDesktop();
  return static_cast<int>(d.openRegistryKeys.size());
}

// ---- Standard input ----

void setStandardInput(const StandardInput& input) {
  auto [d, lock] = detail::lockedDesktop();
  // The new description replaces the earlier one whole; nothing is merged.
  d.standardInput = input;
}

}  // namespace standin
