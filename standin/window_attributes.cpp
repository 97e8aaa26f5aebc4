// What can be asked of and set on an existing window: position, size, visibility, z-order
// flag, the foreground window, its owner and ancestors, owner process, region, layering and
// capture exclusion.
#include "standin/state.h"

using namespace standin::detail;
using standin::handleId;

namespace {

bool redrawsWhenSized(Desktop& d, const Window& window) {
  const auto windowClass = d.classes.find(window.record.className);
  return windowClass != d.classes.end() &&
         (windowClass->second.registered.style & (CS_HREDRAW | CS_VREDRAW)) != 0;
}

bool placeWindow(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "SetWindowPos",
             {handleId(window), handleId(insertAfter), x, y, width, height, flags});
  Window* target = liveWindow(d, window);
  if (target == nullptr) {
    return false;
  }
  standin::WindowRecord& record = target->record;
  if ((flags & SWP_NOZORDER) == 0) {
    if (insertAfter == HWND_TOPMOST) {
      record.topmost = true;
    } else if (insertAfter == HWND_NOTOPMOST) {
      record.topmost = false;
    }
    raise(d, *target);
  }
  RECT& rect = target->iconic ? target->restoredRect : record.rect;
  if ((flags & SWP_NOMOVE) == 0) {
    rect = RECT{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    const bool resized = rect.right - rect.left != width || rect.bottom - rect.top != height;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    // A class with CS_HREDRAW and CS_VREDRAW has its whole window repainted when it is resized.
    if (resized && target->hostOwned && redrawsWhenSized(d, *target)) {
      target->needsPaint = true;
      wakeOwner(d, *target);
    }
  }
  if ((flags & SWP_SHOWWINDOW) != 0) {
    showWindow(d, *target);
  } else if ((flags & SWP_HIDEWINDOW) != 0) {
    hideWindow(d, window, *target);
  }
  // Unless told not to, the window is activated: it takes the foreground and the focus.
  if ((flags & SWP_NOACTIVATE) == 0 && record.visible) {
    activate(d, window, *target);
  }
  return true;
}

}  // namespace

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if (!placeWindow(window, insertAfter, x, y, width, height, flags)) return FALSE;
  // Moved or sized onto a monitor of another DPI, a per-monitor-aware window is told so before
  // the call returns.
  if ((flags & SWP_NOMOVE) == 0 || (flags & SWP_NOSIZE) == 0)
    deliverDpiChange(window, std::nullopt);
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "ShowWindow", {handleId(window), command});
  Window* target = liveWindow(d, window);
  if (target == nullptr) {
    return FALSE;
  }
  return applyShowCommand(d, window, *target, command) ? TRUE : FALSE;
}

HWND GetForegroundWindow() {
  auto [d, lock] = lockedDesktop();
  return d.foreground;
}

HWND GetWindow(HWND window, UINT command) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  // Only the owner is modelled; the z-order walks (GW_HWNDNEXT and the like) are not.
  if (target == nullptr || command != GW_OWNER) {
    return nullptr;
  }
  return target->owner;
}

HWND GetAncestor(HWND window, UINT flags) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  if (target == nullptr) {
    return nullptr;
  }
  switch (flags) {
    case GA_PARENT:
      // Every window here is a top-level window, a child of the desktop.
      return asHandle<HWND>(kDesktopWindow);
    case GA_ROOT:
      return window;
    case GA_ROOTOWNER: {
      // Up the chain that GetParent gives: a popup's owner, and on from there. An owned window
      // without WS_POPUP has no parent in that sense, and is its own root owner.
      HWND root = window;
      for (const Window* at = target; (at->record.style & WS_POPUP) != 0;) {
        const Window* owner = liveWindow(d, at->owner);
        if (owner == nullptr) break;
        root = at->owner;
        at = owner;
      }
      return root;
    }
    default:
      return nullptr;
  }
}

HWND GetDesktopWindow() { return asHandle<HWND>(kDesktopWindow); }

BOOL IsWindowVisible(HWND window) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  return target != nullptr && target->record.visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  return target != nullptr && target->iconic ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
  auto [d, lock] = lockedDesktop();
  return liveWindow(d, window) != nullptr ? TRUE : FALSE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  if (target == nullptr || rect == nullptr || !target->rectReadable ||
      (target->hostOwned && d.faults.ownWindowRect)) {
    return FALSE;
  }
  *rect = target->record.rect;
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  if (target == nullptr || rect == nullptr) {
    return FALSE;
  }
  const RECT& outer = target->record.rect;
  *rect = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  if (target == nullptr) {
    return 0;
  }
  if (processId != nullptr) {
    *processId = target->processId;
  }
  return target->threadId;
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "SetWindowRgn", {handleId(window), handleId(region), redraw});
  Window* target = liveWindow(d, window);
  if (d.faults.setWindowRgn || target == nullptr) {
    return 0;
  }
  if (region != nullptr) {
    auto object = d.gdiObjects.find(handleValue(region));
    if (object == d.gdiObjects.end() || object->second.kind != GdiKind::Region ||
        object->second.deleted || object->second.systemOwned) {
      return 0;
    }
    object->second.systemOwned = true;
  }
  // A region the window had before is the system's to free.
  if (HRGN previous = target->record.region) {
    d.gdiObjects[handleValue(previous)].deleted = true;
  }
  target->record.region = region;
  return 1;
}

BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  if (target == nullptr || (target->record.exStyle & WS_EX_LAYERED) == 0) {
    return FALSE;
  }
  standin::WindowRecord& record = target->record;
  record.layered = true;
  record.layeredKey = key;
  record.layeredAlpha = alpha;
  record.layeredFlags = flags;
  return TRUE;
}

BOOL SetWindowDisplayAffinity(HWND window, DWORD affinity) {
  auto [d, lock] = lockedDesktop();
  Window* target = liveWindow(d, window);
  if (target == nullptr) {
    return FALSE;
  }
  target->record.displayAffinity = affinity;
  return TRUE;
}
