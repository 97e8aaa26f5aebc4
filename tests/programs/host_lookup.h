// Which registration a Chromium browser on Windows reaches for a native-messaging host, and what
// it makes of it before it starts a host, in the order of Chromium's own code:
//
// - chrome/browser/extensions/api/messaging/launch_context_win.cc, LaunchContext::FindManifest
//   with GetManifestPath and GetManifestPathWithFlags: HKEY_CURRENT_USER only while user-level
//   hosts are allowed, then HKEY_LOCAL_MACHINE; in each hive the 32-bit view (KEY_WOW64_32KEY)
//   before the 64-bit one; in each view, for a Chromium-branded build, SOFTWARE\Chromium before
//   SOFTWARE\Google\Chrome. The first key whose default value reads as a string is the answer,
//   and its path must be absolute.
// - chrome/browser/extensions/api/messaging/launch_context.cc, LaunchInBackground: the host name
//   checked first, then that manifest alone (no other key is tried once one is found), its name,
//   the caller's origin in allowed_origins, the host's path taken relative to the manifest's
//   folder, and the host's file there.
//
// Whether user-level hosts are allowed is the policy NativeMessagingUserLevelHosts, a REG_DWORD
// under SOFTWARE\Policies\Google\Chrome (SOFTWARE\Policies\Chromium for Chromium builds), read
// as Chrome's policy loader reads it (components/policy/core/common/policy_loader_win.cc): the
// machine's value wins over the user's; 0 hides every per-user host.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host_manifest.h"
#include "platform/unique_handle.h"
#include "utf8_text.h"

enum class Brand { Chrome, Chromium };

// What the browser tells the extension when it starts no host (runtime.lastError.message).
enum class Refusal { None, InvalidName, NotFound, Forbidden };

inline const char* browserText(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return "";
    case Refusal::InvalidName:
      return "Invalid native messaging host name specified.";
    case Refusal::NotFound:
      return "Specified native messaging host not found.";
    case Refusal::Forbidden:
      return "Access to the specified native messaging host is forbidden.";
  }
  return "";
}

// One key the browser looks under, in one hive and one view.
struct RegistryPlace {
  HKEY root;
  const char* rootName;
  REGSAM view;
  const char* viewName;
  const wchar_t* key;
};

inline std::string describe(const RegistryPlace& place) {
  return std::string(place.rootName) + " " + place.viewName + " " + toUtf8(place.key);
}

struct UserLevelPolicy {
  bool allowed = true;
  std::string source = "not set";  // where the value came from, for the log
};

inline UserLevelPolicy readUserLevelPolicy(Brand brand) {
  const wchar_t* const key = brand == Brand::Chromium ? L"SOFTWARE\\Policies\\Chromium"
                                                      : L"SOFTWARE\\Policies\\Google\\Chrome";
  const struct {
    HKEY root;
    const char* name;
  } scopes[] = {{HKEY_LOCAL_MACHINE, "HKLM"}, {HKEY_CURRENT_USER, "HKCU"}};
  for (const auto& scope : scopes) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(scope.root, key, L"NativeMessagingUserLevelHosts", RRF_RT_REG_DWORD, nullptr,
                     &value, &size) == ERROR_SUCCESS) {
      return {value != 0,
              std::string(scope.name) + "\\" + toUtf8(key) + " = " + std::to_string(value)};
    }
  }
  return {};
}

inline std::vector<RegistryPlace> lookupOrder(Brand brand, bool userLevelHosts) {
  static const wchar_t kChromium[] = L"SOFTWARE\\Chromium\\NativeMessagingHosts";
  static const wchar_t kChrome[] = L"SOFTWARE\\Google\\Chrome\\NativeMessagingHosts";
  std::vector<RegistryPlace> places;
  const struct {
    HKEY root;
    const char* name;
  } hives[] = {{HKEY_CURRENT_USER, "HKCU"}, {HKEY_LOCAL_MACHINE, "HKLM"}};
  const struct {
    REGSAM flag;
    const char* name;
  } views[] = {{KEY_WOW64_32KEY, "32-bit"}, {KEY_WOW64_64KEY, "64-bit"}};
  for (const auto& hive : hives) {
    if (hive.root == HKEY_CURRENT_USER && !userLevelHosts) continue;
    for (const auto& view : views) {
      if (brand == Brand::Chromium)
        places.push_back({hive.root, hive.name, view.flag, view.name, kChromium});
      places.push_back({hive.root, hive.name, view.flag, view.name, kChrome});
    }
  }
  return places;
}

// The key's default value, when it is a string (REG_SZ, or REG_EXPAND_SZ expanded) of at most
// 1024 characters, as Chromium's base::win::RegKey reads one; anything else reads as no key.
inline bool readManifestPath(const RegistryPlace& place, const std::wstring& hostName,
                             std::wstring& path) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(place.root, place.key, 0, KEY_QUERY_VALUE | place.view, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  const RegistryKey hosts(opened);
  if (RegOpenKeyExW(hosts.get(), hostName.c_str(), 0, KEY_QUERY_VALUE | place.view, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  const RegistryKey host(opened);
  constexpr DWORD kMaxLength = 1024;
  wchar_t raw[kMaxLength] = {};
  DWORD type = 0;
  DWORD size = sizeof(raw) - sizeof(wchar_t);
  if (RegQueryValueExW(host.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(raw), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  if (type == REG_SZ) {
    path = raw;
    return true;
  }
  if (type != REG_EXPAND_SZ) return false;
  wchar_t expanded[kMaxLength];
  const DWORD length = ExpandEnvironmentStringsW(raw, expanded, kMaxLength);
  if (length == 0 || length > kMaxLength) return false;
  path = expanded;
  return true;
}

// base::FilePath::IsAbsolute on Windows: a drive letter, a colon and a separator, or two
// separators first (a UNC path).
inline bool isAbsolutePath(const std::wstring& path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool drive = path.size() >= 2 && path[1] == L':' &&
                     ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
  if (drive) return path.size() > 2 && separator(path[2]);
  return path.size() > 1 && separator(path[0]) && separator(path[1]);
}

inline bool readWholeFile(const std::wstring& path, std::string& text) {
  const KernelHandle file(nullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                    nullptr, OPEN_EXISTING, 0, nullptr)));
  if (!file) return false;
  text.clear();
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return true;
}

struct FoundHost {
  Refusal refusal = Refusal::None;
  std::string reason;  // the browser's own reason, as its log gives it, when it refuses
  std::string place;   // the key the manifest's path was read from
  std::wstring manifest;
  std::wstring hostExe;  // the program the browser starts, when it does
};

// Every key tried goes into `steps`, one line each, so that a run shows the order it took.
inline FoundHost findRegisteredHost(const std::string& hostName, Brand brand,
                                    const std::string& origin, std::vector<std::string>& steps) {
  FoundHost found;
  const auto refuse = [&found](Refusal refusal, std::string reason) {
    found.refusal = refusal;
    found.reason = std::move(reason);
    return found;
  };
  if (!host_manifest::isValidHostName(hostName)) return refuse(Refusal::InvalidName, "");

  const UserLevelPolicy policy = readUserLevelPolicy(brand);
  steps.push_back(std::string("policy NativeMessagingUserLevelHosts: ") + policy.source +
                  (policy.allowed ? " (user-level hosts allowed)" : " (machine-level hosts only)"));
  bool registered = false;
  for (const RegistryPlace& place : lookupOrder(brand, policy.allowed)) {
    if (readManifestPath(place, widen(hostName), found.manifest)) {
      found.place = describe(place) + "\\" + hostName;
      steps.push_back("found " + found.place + " = " + toUtf8(found.manifest));
      registered = true;
      break;
    }
    steps.push_back("not at " + describe(place) + "\\" + hostName);
  }
  if (!registered) {
    return refuse(Refusal::NotFound, "Native messaging host " + hostName + " is not registered.");
  }
  if (!isAbsolutePath(found.manifest)) {
    return refuse(Refusal::NotFound, "Path to native messaging host manifest must be absolute.");
  }

  std::string text;
  if (!readWholeFile(found.manifest, text)) {
    return refuse(Refusal::NotFound,
                  "Failed to load manifest: cannot read " + toUtf8(found.manifest));
  }
  HostManifest manifest;
  std::string error;
  if (!parseHostManifest(text, manifest, error)) {
    return refuse(Refusal::NotFound, "Failed to load manifest: " + error);
  }
  if (manifest.name != hostName) {
    return refuse(Refusal::NotFound, "Invalid name specified in the manifest.");
  }
  bool allowed = false;
  for (const std::string& pattern : manifest.allowedOrigins) {
    allowed = allowed || host_manifest::originMatches(pattern, origin);
  }
  if (!allowed) return refuse(Refusal::Forbidden, origin + " is not in allowed_origins");

  // On Windows, and only there, the host's path may be relative to the manifest's folder.
  std::wstring exe = widen(manifest.path);
  if (!isAbsolutePath(exe)) {
    exe = found.manifest.substr(0, found.manifest.find_last_of(L"\\/") + 1) + exe;
  }
  if (GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return refuse(Refusal::NotFound, "Found manifest, but not the binary: " + toUtf8(exe));
  }
  found.hostExe = exe;
  return found;
}
