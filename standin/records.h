// The records the stand-in keeps and tests script or read back: faults to inject into the
// host's own calls, the host's windows as the system sees them, the call log and registry
// values. Shared by the stand-in's core and its test-only scripting interface (desktop.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/win32_api.h"

namespace standin {

// Faults in the host's own calls.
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
  bool getMessage = false;       // GetMessageW fails (returns -1)
  bool regCreateKey = false;     // RegCreateKeyExW fails with ERROR_ACCESS_DENIED
  bool ownWindowRect = false;    // GetWindowRect fails on the host's own windows
  bool frameBounds = false;      // DwmGetWindowAttribute is not implemented (E_NOTIMPL)
  bool setWinEventHook = false;  // SetWinEventHook returns null
};

// One monitor of the desktop: where it is in screen pixels, its work area (the screen less the
// task bar and docked bars) and its effective DPI.
struct MonitorSpec {
  RECT rect;
  RECT work;
  UINT dpi = 96;
};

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

// The device context a drawing call drew into, and what was selected into it at that moment.
struct DcSnapshot {
  bool memory = false;  // a memory context, from CreateCompatibleDC; else a window's
  std::int64_t pen = 0;
  std::int64_t brush = 0;
  std::int64_t font = 0;
  std::int64_t bitmap = 0;
  int bkMode = 0;
  COLORREF textColor = 0;
};

// One call the host made to the stand-in that tests want to see in order: CreateWindowExW,
// SetWindowPos, ShowWindow, DestroyWindow, SetTimer, KillTimer, SetWindowRgn, the GDI calls,
// CreateFontW, OpenProcess, CloseHandle (of process handles), the registry calls, CreateThread,
// GetStdHandle and the pipe queries (GetNamedPipeInfo, GetNamedPipeServerProcessId). Arguments
// are recorded in the call's order, handles as numbers (see handleId), strings in `text`.
struct Call {
  std::string name;
  std::vector<std::int64_t> args;
  std::wstring text;  // DrawTextW's text, CreateFontW's face, registry key or value names
  DcSnapshot dc{};    // for the drawing calls (FillRect, Ellipse, DrawTextW, BitBlt's target)
  std::int64_t result =
      0;  // the handle a creating call returned (brushes, fonts, contexts, bitmaps)
};

// The number a handle is recorded as: stable, unique in the process, 0 for null and -1 for
// HWND_TOPMOST.
std::int64_t handleId(const void* handle);

// A WinEvent subscription of the host's, as SetWinEventHook made it.
struct WinEventHookRecord {
  DWORD eventMin = 0;
  DWORD eventMax = 0;
  DWORD processId = 0;  // whose windows' events; 0: every process's
  DWORD threadId = 0;   // likewise for threads
  DWORD flags = 0;
  DWORD subscriberThreadId = 0;  // the thread that subscribed, and receives the callbacks
};

// A WinEvent queued for a subscription of the host's and not yet delivered.
struct WinEventRecord {
  DWORD event = 0;
  HWND window = nullptr;
  LONG objectId = 0;
  LONG childId = 0;
};

struct RegistryValue {
  DWORD type = 0;
  std::vector<BYTE> data;
};

// What the process's standard input is, as whoever started the process made it; what
// GetStdHandle, GetNamedPipeInfo and GetNamedPipeServerProcessId report of it. The bytes still
// come from the test process's own standard input: this decides only what those calls say.
struct StandardInput {
  enum class Kind {
    NotAPipe,       // a console, a file or nothing: what a person or a script gives
    PipeClient,     // a named pipe's client end, opened on a pipe another process made, as
                    // cmd.exe opens the browser's pipe for the host it starts
    PipeServer,     // a named pipe's server end, made by another process and handed over
    AnonymousPipe,  // the read end that CreatePipe gives, which is that pipe's server end
  };
  Kind kind = Kind::NotAPipe;
  // The process that made the pipe and holds (or held) its server end; for a pipe only.
  DWORD serverProcessId = 0;
  // GetNamedPipeServerProcessId fails on this pipe all the same (a server already gone).
  bool serverQueryFails = false;
};

}  // namespace standin
