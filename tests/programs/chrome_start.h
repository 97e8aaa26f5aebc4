// Starting a host as Chrome does on Windows: two named pipes, made as Chrome makes them, with
// cmd.exe between them and the host; and finding the host below cmd.exe.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <string>

#include "platform/unique_handle.h"

// The origin the test extension's host is started for.
inline constexpr wchar_t kTestOrigin[] = L"chrome-extension://abcdefghijklmnopabcdefghijklmnop/";

struct ChromePipes {
  std::wstring toHostName;
  std::wstring fromHostName;
  KernelHandle toHost;
  KernelHandle fromHost;
};

// Names unique to this process and moment, under `program`'s prefix. As Chrome makes them: one
// instance each, byte streams, overlapped, and refused if a pipe of that name exists already.
inline bool createChromePipes(const wchar_t* program, ChromePipes& pipes) {
  const std::wstring base = std::wstring(L"\\\\.\\pipe\\novra.") + program + L"." +
                            std::to_wstring(GetCurrentProcessId()) + L"." +
                            std::to_wstring(GetTickCount64());
  pipes.toHostName = base + L".out";
  pipes.fromHostName = base + L".in";
  pipes.toHost.reset(nullIfInvalid(CreateNamedPipeW(
      pipes.toHostName.c_str(),
      PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 5000, nullptr)));
  pipes.fromHost.reset(nullIfInvalid(CreateNamedPipeW(
      pipes.fromHostName.c_str(),
      PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 5000, nullptr)));
  return pipes.toHost && pipes.fromHost;
}

// cmd.exe /d /c "HOST" ORIGIN --parent-window=0 < TO-HOST > FROM-HOST, as Chrome starts a host;
// false when COMSPEC is not set.
inline bool chromeCommandLine(const std::wstring& hostExe, const ChromePipes& pipes,
                              std::wstring& command, const std::wstring& origin = kTestOrigin) {
  wchar_t comspec[MAX_PATH] = L"";
  if (GetEnvironmentVariableW(L"COMSPEC", comspec, MAX_PATH) == 0) return false;
  command = std::wstring(comspec) + L" /d /c \"" + hostExe + L"\" " + origin +
            L" --parent-window=0 < " + pipes.toHostName + L" > " + pipes.fromHostName;
  return true;
}

// The process id of `parentId`'s child whose image is `imageName` (case ignored); 0 if none.
inline DWORD findChild(DWORD parentId, const std::wstring& imageName) {
  const KernelHandle snapshot(nullIfInvalid(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == parentId &&
        _wcsicmp(entry.szExeFile, imageName.c_str()) == 0) {
      return entry.th32ProcessID;
    }
  }
  return 0;
}
