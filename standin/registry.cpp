// The current user's registry, kept in memory. Key paths and value names compare without
// regard to case, as the registry's do.
#include <cstring>
#include <optional>

#include "standin/state.h"

namespace standin::detail {
namespace {

// The folded path of `subKey` below `key` (the current user's root or an open key), or
// nothing for a handle that is neither.
std::optional<std::wstring> resolve(Desktop& d, HKEY key, LPCWSTR subKey) {
  std::wstring base;
  if (key != HKEY_CURRENT_USER) {
    auto open = d.openRegistryKeys.find(handleValue(key));
    if (open == d.openRegistryKeys.end()) {
      return std::nullopt;
    }
    base = open->second.path;
  }
  const std::wstring below = subKey != nullptr ? foldCase(subKey) : std::wstring();
  if (base.empty() || below.empty()) {
    return base + below;
  }
  return base + L"\\" + below;
}

bool typeAccepted(DWORD flags, DWORD type) {
  return ((flags & RRF_RT_REG_DWORD) != 0 && type == REG_DWORD) ||
         ((flags & RRF_RT_REG_SZ) != 0 && type == REG_SZ);
}

std::wstring text(LPCWSTR name) { return name != nullptr ? name : L""; }

}  // namespace

RegistryKey& createKey(Desktop& d, const std::wstring& foldedPath) {
  for (std::size_t separator = foldedPath.find(L'\\'); separator != std::wstring::npos;
       separator = foldedPath.find(L'\\', separator + 1)) {
    d.registry[foldedPath.substr(0, separator)];
  }
  return d.registry[foldedPath];
}

}  // namespace standin::detail

using namespace standin::detail;
using standin::handleId;
using standin::RegistryValue;

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                     PVOID data, LPDWORD dataSize) {
  auto [d, lock] = lockedDesktop();
  // Logged as one path: the key, then the value's name as its last part.
  recordCall(d, "RegGetValueW",
             {handleId(key), flags, dataSize != nullptr ? std::int64_t{*dataSize} : -1},
             text(subKey) + L"\\" + text(valueName));
  const std::optional<std::wstring> path = resolve(d, key, subKey);
  if (!path) {
    return ERROR_INVALID_HANDLE;
  }
  if (data != nullptr && dataSize == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  auto found = d.registry.find(*path);
  if (found == d.registry.end()) {
    return ERROR_FILE_NOT_FOUND;
  }
  auto value = found->second.values.find(foldCase(text(valueName)));
  if (value == found->second.values.end()) {
    return ERROR_FILE_NOT_FOUND;
  }
  const RegistryValue& stored = value->second;
  if (!typeAccepted(flags, stored.type)) {
    return ERROR_UNSUPPORTED_TYPE;
  }
  const auto needed = static_cast<DWORD>(stored.data.size());
  if (type != nullptr) {
    *type = stored.type;
  }
  if (data != nullptr && *dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr && needed != 0) {
    std::memcpy(data, stored.data.data(), needed);
  }
  if (dataSize != nullptr) {
    *dataSize = needed;
  }
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*className*/,
                        DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES /*security*/,
                        PHKEY result, LPDWORD disposition) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "RegCreateKeyExW", {handleId(key), options, access}, text(subKey));
  if (d.faults.regCreateKey) {
    return ERROR_ACCESS_DENIED;
  }
  const std::optional<std::wstring> path = resolve(d, key, subKey);
  if (!path) {
    return ERROR_INVALID_HANDLE;
  }
  if (result == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  // Only the two options the registry knows; a volatile key does not outlive the session.
  if ((options & ~REG_OPTION_VOLATILE) != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  const bool existed = d.registry.count(*path) != 0;
  RegistryKey& created = createKey(d, *path);
  if (!existed) {
    created.volatileKey = (options & REG_OPTION_VOLATILE) != 0;
  }
  if (disposition != nullptr) {
    *disposition = existed ? 2u : 1u;  // opened an existing key : created a new one
  }
  const std::uintptr_t handle = newHandle();
  d.openRegistryKeys[handle] = OpenKey{*path, access};
  *result = asHandle<HKEY>(handle);
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD dataSize) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "RegSetValueExW", {handleId(key), type, dataSize}, text(valueName));
  const std::optional<std::wstring> path = resolve(d, key, nullptr);
  if (!path) {
    return ERROR_INVALID_HANDLE;
  }
  // A key opened without the right to set values refuses the write.
  auto open = d.openRegistryKeys.find(handleValue(key));
  if (open != d.openRegistryKeys.end() && (open->second.access & KEY_SET_VALUE) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (data == nullptr && dataSize != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<BYTE> bytes;
  if (dataSize != 0) {
    bytes.assign(data, data + dataSize);
  }
  createKey(d, *path).values[foldCase(text(valueName))] = RegistryValue{type, std::move(bytes)};
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "RegCloseKey", {handleId(key)});
  return d.openRegistryKeys.erase(handleValue(key)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
