// The one owner of a handle the program holds: a handle type and the call that frees it. The
// owner frees the handle exactly once, at the end of its scope or when it is given another, so
// that "closed right after use" is where the owner's scope ends. A handle handed to the system,
// which frees it from then on (a window's region), is let go with release().
#pragma once

#include "platform/win32.h"

template <typename Handle, void (*close)(Handle)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Handle{}; }

  // Frees the handle held, if any, and holds `handle` instead.
  void reset(Handle handle = Handle{}) {
    const Handle previous = handle_;
    handle_ = handle;
    if (previous != Handle{}) close(previous);
  }

  // Gives the handle up without freeing it: whoever took it frees it now.
  Handle release() {
    const Handle handle = handle_;
    handle_ = Handle{};
    return handle;
  }

 private:
  Handle handle_{};
};

namespace handle_close {

inline void closeKernelObject(HANDLE handle) { CloseHandle(handle); }
inline void closeRegistryKey(HKEY key) { RegCloseKey(key); }
inline void deleteMemoryDc(HDC dc) { DeleteDC(dc); }
inline void unhookWinEvent(HWINEVENTHOOK hook) { UnhookWinEvent(hook); }
template <typename Object>
void deleteGdiObject(Object object) {
  DeleteObject(object);
}

}  // namespace handle_close

// A process, a thread, a pipe or an event.
using KernelHandle = UniqueHandle<HANDLE, handle_close::closeKernelObject>;
// An open registry key.
using RegistryKey = UniqueHandle<HKEY, handle_close::closeRegistryKey>;
// A WinEvent subscription (SetWinEventHook).
using WinEventHook = UniqueHandle<HWINEVENTHOOK, handle_close::unhookWinEvent>;
// A memory device context (CreateCompatibleDC).
using MemoryDc = UniqueHandle<HDC, handle_close::deleteMemoryDc>;
// A pen, brush, bitmap, font or region.
template <typename Object>
using GdiObject = UniqueHandle<Object, handle_close::deleteGdiObject<Object>>;

// The calls that open files, pipes and snapshots fail with INVALID_HANDLE_VALUE, not null; an
// owner holds null for either.
inline HANDLE nullIfInvalid(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}
