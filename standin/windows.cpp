// Window classes and the life of a window: creation with its creation messages, the default
// procedure, user data and destruction.
#include <vector>

#include "standin/state.h"

using namespace standin::detail;

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  auto [d, lock] = lockedDesktop();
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
    // A top-level window given a parent is owned by it. Child windows, and windows owned by
    // another process's, are not modelled: creating one fails, so that a test shows it.
    const Window* owner = nullptr;
    if (parent != nullptr) {
      owner = liveWindow(d, parent);
      if (owner == nullptr || (style & WS_CHILD) != 0 || owner->processId != kSelfProcessId) {
        return nullptr;
      }
    }
    window = asHandle<HWND>(newHandle());
    Window& created = d.windows[handleValue(window)];
    created.handle = window;
    created.owner = parent;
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
    // The windows a topmost window owns are topmost too.
    record.topmost = (exStyle & WS_EX_TOPMOST) != 0 || (owner != nullptr && owner->record.topmost);
    record.rect = RECT{x, y, x + width, y + height};
    created.dpi = dpiFor(d, created);
    created.needsPaint = record.visible;
    raise(d, created);
    if (record.visible && (exStyle & WS_EX_NOACTIVATE) == 0) {
      activate(d, window, created);
    }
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
    dropSentMessages(d, window);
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
  std::vector<HWND> owned;
  {
    std::lock_guard lock(d.mutex);
    recordCall(d, "DestroyWindow", {standin::handleId(window)});
    Window* record = liveWindow(d, window);
    // Only the window's own thread may destroy it, and only once.
    if (record == nullptr || !record->hostOwned || record->threadId != self || record->destroying) {
      return FALSE;
    }
    record->destroying = true;
    owned = ownedWindows(d, window);
  }
  // The windows it owns are destroyed first, each with its own messages.
  for (HWND each : owned) DestroyWindow(each);
  callProcedure(window, WM_DESTROY, 0, 0);
  callProcedure(window, WM_NCDESTROY, 0, 0);
  std::lock_guard lock(d.mutex);
  markGone(d, window);
  dropSentMessages(d, window);
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_SETCURSOR:
      // The class cursor over the client area, the arrow everywhere else.
      setDefaultCursor(window, static_cast<LRESULT>(static_cast<WORD>(lParam)));
      return FALSE;
    case WM_NCLBUTTONDOWN:
      // A press on a caption starts the system's move loop.
      if (static_cast<LRESULT>(wParam) == HTCAPTION) startMoveLoop(window);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      auto [d, lock] = lockedDesktop();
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
  auto [d, lock] = lockedDesktop();
  Window* record = liveWindow(d, window);
  if (record == nullptr || !record->hostOwned || index != GWLP_USERDATA) {
    return 0;
  }
  return record->userData;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto [d, lock] = lockedDesktop();
  Window* record = liveWindow(d, window);
  if (record == nullptr || !record->hostOwned || index != GWLP_USERDATA) {
    return 0;
  }
  const LONG_PTR previous = record->userData;
  record->userData = value;
  return previous;
}
