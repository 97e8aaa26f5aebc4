// Scripting and inspection of the stand-in desktop, for tests only: product code never
// includes this file. A test builds the desktop it needs (other processes' windows, the
// foreground window, the screen, the registry, faults to inject), runs product code, and then
// reads back what the platform was told to do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/win32_api.h"

namespace standin {

// An empty desktop: no windows, classes, timers or registry keys; a 1920 by 1080 primary screen
// at 96 DPI; no faults; empty call log. Call at the start of every test.
void resetDesktop();

// ---- Other processes and their windows ---------------------------------------------------

// A visible top-level window of a new process whose image is `imagePath`, at `rect`.
HWND addWindow(const std::wstring& imagePath, RECT rect);
// A window that no process owns (GetWindowThreadProcessId reports process id 0).
HWND addOrphanWindow(RECT rect);
DWORD processOf(HWND window);

void setForeground(HWND window);  // null: no foreground window
void setVisible(HWND window, bool visible);
void moveWindow(HWND window, RECT rect);
void closeWindow(HWND window);  // IsWindow answers false afterwards
void setRectReadable(HWND window, bool readable);
void refuseOpenProcess(DWORD processId, bool refuse);  // OpenProcess answers null
void failImageQuery(DWORD processId, bool fail);       // QueryFullProcessImageNameW fails

void setScreenSize(int width, int height);
void setSystemDpi(UINT dpi);

// ---- Faults in the host's own calls --------------------------------------------------------

struct Faults {
  bool setModeStdin = false;     // _setmode on standard input returns -1
  bool setModeStdout = false;    // _setmode on standard output returns -1
  bool registerClass = false;    // RegisterClassExW returns 0
  bool createWindow = false;     // CreateWindowExW returns null
  bool createFont = false;       // CreateFontW returns null
  bool createRegion = false;     // CreateRoundRectRgn returns null
  bool setWindowRgn = false;     // SetWindowRgn returns 0 (the region stays the caller's)
  bool beginPaint = false;       // BeginPaint returns null
  bool createThread = false;     // CreateThread returns null
  bool regCreateKey = false;     // RegCreateKeyExW fails with ERROR_ACCESS_DENIED
  bool ownWindowRect = false;    // GetWindowRect fails on the host's own windows
};
Faults& faults();

// ---- The host's own windows as the platform sees them ---------------------------------------

struct TimerRecord {
  UINT_PTR id;
  UINT elapseMs;
};

struct WindowRecord {
  bool exists = false;
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool visible = false;
  bool topmost = false;
  RECT rect{};
  HRGN region = nullptr;  // owned by the system once set
  bool layered = false;   // SetLayeredWindowAttributes was called
  COLORREF layeredKey = 0;
  BYTE layeredAlpha = 0;
  DWORD layeredFlags = 0;
  DWORD displayAffinity = 0;
  std::vector<TimerRecord> timers;
};

// The most recently created host window of that class, or null.
HWND findWindow(const std::wstring& className);
WindowRecord windowRecord(HWND window);
// What the class was registered with (cbSize, style, cursor...), if it was.
std::optional<WNDCLASSEXW> registeredClass(const std::wstring& className);
bool dpiAwarenessSet();  // SetProcessDpiAwarenessContext was called with per-monitor v2
// How many threads wait in SendMessageW on the window for its thread to take their message up.
int waitingSenders(HWND window);

// ---- Recorded calls -------------------------------------------------------------------------

// One call the host made to the stand-in that tests want to see in order: CreateWindowExW,
// SetWindowPos, ShowWindow, DestroyWindow, SetTimer, KillTimer, SetWindowRgn, the GDI calls,
// CreateFontW, OpenProcess, CloseHandle (of process handles), the registry calls. Arguments
// are recorded in the call's order, handles as numbers (see handleId), strings in `text`.
struct Call {
  std::string name;
  std::vector<std::int64_t> args;
  std::wstring text;  // DrawTextW's text, CreateFontW's face, registry key or value names
};
const std::vector<Call>& calls();
std::vector<Call> callsNamed(const std::string& name);
void clearCalls();
std::int64_t handleId(const void* handle);  // the number a handle is recorded as

// GDI objects created by the host and not yet deleted nor handed to the system.
int liveGdiObjects();
int deleteCount(HGDIOBJ object);
// Process handles opened and not yet closed; registry key handles likewise.
int openProcessHandles();
int openRegistryKeys();

// ---- Registry, kept in memory -----------------------------------------------------------

struct RegistryValue {
  DWORD type = 0;
  std::vector<BYTE> data;
};
// Keys are paths below HKEY_CURRENT_USER, such as L"Software\\QUORIL\\NOVRA\\Overlay".
void setRegistryValue(const std::wstring& key, const std::wstring& name, DWORD type,
                      std::vector<BYTE> data);
void setRegistryDword(const std::wstring& key, const std::wstring& name, DWORD value);
std::optional<RegistryValue> registryValue(const std::wstring& key, const std::wstring& name);
bool registryKeyExists(const std::wstring& key);

}  // namespace standin
