// Window classes and the life of a window: creation with its creation messages, the default
// procedure, user data, destruction, and what goes when a window or its thread ends.
#include "standin/state.h"

namespace standin::detail {

Window* findWindowRecord(Desktop& d, HWND window) {
  auto found = d.windows.find(handleValue(window));
  return found == d.windows.end() ? nullptr : &found->second;
}

Window* liveWindow(Desktop& d, HWND window) {
  Window* record = findWindowRecord(d, window);
  return record != nullptr && record->record.exists ? record : nullptr;
}

void answer(SentMessage& sent, LRESULT result) {
  sent.result = result;
  sent.done = true;
  // Notified with the mutex held: once it is released the sender may return and take the
  // condition variable with its stack frame.
  sent.answered.notify_one();
}

void markGone(Desktop& d, HWND window) {
  Window* record = findWindowRecord(d, window);
  if (record == nullptr) {
    return;
  }
  record->record.exists = false;
  record->destroying = false;
  record->timers.clear();
  if (d.foreground == window) {
    d.foreground = nullptr;
  }
  auto queue = d.queues.find(record->threadId);
  if (!record->hostOwned || queue == d.queues.end()) {
    return;
  }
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
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  for (auto& [value, record] : d.windows) {
    if (record.hostOwned && record.threadId == threadId && record.record.exists) {
      markGone(d, asHandle<HWND>(value));
    }
  }
  auto queue = d.queues.find(threadId);
  if (queue != d.queues.end()) {
    for (SentMessage* sent : queue->second.sent) {
      answer(*sent, 0);
    }
    d.queues.erase(queue);
  }
}

void wakeOwner(Desktop& d, const Window& window) {
  if (!window.hostOwned) {
    return;
  }
  auto queue = d.queues.find(window.threadId);
  if (queue != d.queues.end()) {
    queue->second.wake.notify_all();
  }
}

}  // namespace standin::detail

using namespace standin::detail;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXW) ||
      windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == L'\0' ||
      d.faults.registerClass) {
    return 0;
  }
  auto [entry, inserted] = d.classes.try_emplace(windowClass->lpszClassName);
  if (!inserted) {
    return 0;
  }
  entry->second.registered = *windowClass;
  // The caller's string need not outlive the call; the class keeps its own name.
  entry->second.registered.lpszClassName = entry->first.c_str();
  // Class atoms lie in the range the system keeps for them.
  return static_cast<ATOM>(0xC000u + d.classes.size());
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  Desktop& d = desktop();
  const DWORD self = currentThreadId();
  HWND window = nullptr;
  {
    std::lock_guard lock(d.mutex);
    recordCall(d, "CreateWindowExW",
               {exStyle, style, x, y, width, height, standin::handleId(parent),
                standin::handleId(menu), standin::handleId(instance), standin::handleId(param)},
               className != nullptr ? className : L"");
    if (d.faults.createWindow || className == nullptr) {
      return nullptr;
    }
    auto windowClass = d.classes.find(className);
    if (windowClass == d.classes.end()) {
      return nullptr;
    }
    window = asHandle<HWND>(newHandle());
    Window& created = d.windows[handleValue(window)];
    created.hostOwned = true;
    created.processId = kSelfProcessId;
    created.threadId = self;
    created.proc = windowClass->second.registered.lpfnWndProc;
    standin::WindowRecord& record = created.record;
    record.exists = true;
    record.className = className;
    record.title = windowName != nullptr ? windowName : L"";
    record.style = style;
    record.exStyle = exStyle;
    record.visible = (style & WS_VISIBLE) != 0;
    record.topmost = (exStyle & WS_EX_TOPMOST) != 0;
    record.rect = RECT{x, y, x + width, y + height};
    created.needsPaint = record.visible;
    d.queues[self];  // from now on the thread can be sent messages
  }
  CREATESTRUCTW creation{.lpCreateParams = param,
                         .hInstance = instance,
                         .hMenu = menu,
                         .hwndParent = parent,
                         .cy = height,
                         .cx = width,
                         .y = y,
                         .x = x,
                         .style = static_cast<LONG>(style),
                         .lpszName = windowName,
                         .lpszClass = className,
                         .dwExStyle = exStyle};
  const auto creationParam = reinterpret_cast<LPARAM>(&creation);
  if (callProcedure(window, WM_NCCREATE, 0, creationParam) == 0) {
    std::lock_guard lock(d.mutex);
    markGone(d, window);
    d.windows.erase(handleValue(window));
    return nullptr;
  }
  if (callProcedure(window, WM_CREATE, 0, creationParam) == -1) {
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

BOOL DestroyWindow(HWND window) {
  Desktop& d = desktop();
  const DWORD self = currentThreadId();
  {
    std::lock_guard lock(d.mutex);
    recordCall(d, "DestroyWindow", {standin::handleId(window)});
    Window* record = liveWindow(d, window);
    // Only the window's own thread may destroy it, and only once.
    if (record == nullptr || !record->hostOwned || record->threadId != self ||
        record->destroying) {
      return FALSE;
    }
    record->destroying = true;
  }
  callProcedure(window, WM_DESTROY, 0, 0);
  callProcedure(window, WM_NCDESTROY, 0, 0);
  std::lock_guard lock(d.mutex);
  markGone(d, window);
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      Desktop& d = desktop();
      std::lock_guard lock(d.mutex);
      if (Window* record = liveWindow(d, window)) {
        record->needsPaint = false;
      }
      return 0;
    }
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  Window* record = liveWindow(d, window);
  if (record == nullptr || !record->hostOwned || index != GWLP_USERDATA) {
    return 0;
  }
  return record->userData;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  Desktop& d = desktop();
  std::lock_guard lock(d.mutex);
  Window* record = liveWindow(d, window);
  if (record == nullptr || !record->hostOwned || index != GWLP_USERDATA) {
    return 0;
  }
  const LONG_PTR previous = record->userData;
  record->userData = value;
  return previous;
}
