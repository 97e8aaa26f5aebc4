// Process handles: opening another process for a limited query, reading its image path, and
// closing kernel handles.
#include <cstring>

#include "standin/state.h"

using namespace standin::detail;

namespace {

std::wstring nativePath(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') {
    return L"\\Device\\HarddiskVolume3" + path.substr(2);
  }
  return path;
}

}  // namespace

HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "OpenProcess", {access, inheritHandle, processId});
  if (processId == 0 || d.processImages.count(processId) == 0 ||
      d.refusedProcesses.count(processId) != 0) {
    return nullptr;
  }
  const std::uintptr_t handle = newHandle();
  d.processHandles[handle] = ProcessHandle{processId, access};
  return asHandle<HANDLE>(handle);
}

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, PDWORD size) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "QueryFullProcessImageNameW",
             {standin::handleId(process), flags, size != nullptr ? std::int64_t{*size} : -1});
  auto handle = d.processHandles.find(handleValue(process));
  if (handle == d.processHandles.end() || name == nullptr || size == nullptr ||
      (flags & ~PROCESS_NAME_NATIVE) != 0) {
    return FALSE;
  }
  // The query needs a handle opened for it.
  if ((handle->second.access & (PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_QUERY_INFORMATION)) ==
      0) {
    return FALSE;
  }
  const DWORD processId = handle->second.processId;
  auto image = d.processImages.find(processId);
  if (image == d.processImages.end() || d.failingImageQueries.count(processId) != 0) {
    return FALSE;
  }
  // The native form names the volume's device instead of its drive letter.
  const std::wstring path =
      (flags & PROCESS_NAME_NATIVE) != 0 ? nativePath(image->second) : image->second;
  // The buffer must hold the path and its terminating null.
  if (*size <= path.size()) {
    return FALSE;
  }
  std::memcpy(name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  *size = static_cast<DWORD>(path.size());
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  auto [d, lock] = lockedDesktop();
  // Thread handles stay out of the log, which is about the process handles of the foreground
  // query.
  if (releaseThreadHandle(d, handleValue(handle))) {
    return TRUE;
  }
  recordCall(d, "CloseHandle", {standin::handleId(handle)});
  return d.processHandles.erase(handleValue(handle)) != 0 ? TRUE : FALSE;
}
