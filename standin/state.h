// The stand-in desktop's one shared record and the helpers the stand-in's files share. Every
// field is guarded by `Desktop::mutex`; a function here that takes a `Desktop&` expects the
// caller to hold it. Window procedures are always called with the mutex released, because they
// call back into the platform.
#pragma once

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "standin/records.h"
#include "standin/win32_api.h"

namespace standin::detail {

using Clock = std::chrono::steady_clock;

// Fixed handle values, below every handle the desktop hands out at run time.
inline constexpr std::uintptr_t kModuleInstance = 0x10;
inline constexpr std::uintptr_t kSizeAllCursor = 0x20;
inline constexpr std::uintptr_t kArrowCursor = 0x24;
inline constexpr std::uintptr_t kNullPen = 0x30;
inline constexpr std::uintptr_t kDefaultPen = 0x34;
inline constexpr std::uintptr_t kDefaultBrush = 0x38;
inline constexpr std::uintptr_t kDefaultFont = 0x3C;
inline constexpr std::uintptr_t kDefaultBitmap = 0x40;
// The desktop window, the parent of every top-level window; not modelled beyond its handle.
inline constexpr std::uintptr_t kDesktopWindow = 0x44;
// The process's standard handles, as GetStdHandle gives them.
inline constexpr std::uintptr_t kStandardInputHandle = 0x48;
inline constexpr std::uintptr_t kStandardOutputHandle = 0x4C;
inline constexpr std::uintptr_t kStandardErrorHandle = 0x50;

inline constexpr DWORD kSelfProcessId = 1000;
inline constexpr const wchar_t* kSelfImagePath = L"C:\\Program Files\\NOVRA\\novra-overlay.exe";

struct Timer {
  UINT_PTR id = 0;
  UINT elapseMs = 0;
  Clock::time_point due;
};

struct Window {
  HWND handle = nullptr;
  WindowRecord record;  // its `timers` stays empty; `timers` below is the truth
  // The top-level window that owns this one, or null. An owned window stays above its owner,
  // is hidden while the owner is minimised, and goes when the owner goes.
  HWND owner = nullptr;
  bool hiddenWithOwner = false;  // hidden because its owner was minimised: shown on restore
  bool hostOwned = false;        // created by CreateWindowExW in this process
  DWORD processId = 0;
  DWORD threadId = 0;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  bool rectReadable = true;
  bool needsPaint = false;
  bool destroying = false;
  bool iconic = false;  // minimised: `record.rect` is then where Windows parks it
  // The DPI the system last gave the window: its monitor's for a window of a per-monitor-aware
  // process, 96 for one that is not. Only a WM_DPICHANGED changes it for the host's windows.
  UINT dpi = 96;
  bool dpiChanging = false;  // WM_DPICHANGED is being delivered to it
  RECT restoredRect{};       // where it goes back to when restored
  std::uint64_t zStamp = 0;  // higher is nearer the top of its band (topmost or not)
  std::vector<Timer> timers;
};

// Where Windows reports a minimised top-level window: off every screen.
inline constexpr RECT kMinimisedRect{-32000, -32000, -32000 + 160, -32000 + 28};

// The system's move loop, started by a press on a caption and ended by the release.
struct MoveLoop {
  HWND window = nullptr;
  POINT anchor{};  // the pointer when the loop started
  RECT start{};    // the window's rectangle then
};

// A message sent from another thread, waiting for the window's thread to run the procedure.
// It lives on the sender's stack; the sender waits on `answered` until `done`.
struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::condition_variable answered;
};

// An event waiting for an out-of-context subscriber's thread to retrieve messages.
struct PendingWinEvent {
  HWINEVENTHOOK hook = nullptr;
  DWORD event = 0;
  HWND window = nullptr;
  LONG objectId = 0;
  LONG childId = 0;
  DWORD eventThreadId = 0;
  DWORD timeMs = 0;
};

// A subscription made with SetWinEventHook.
struct WinEventHook {
  standin::WinEventHookRecord record;
  WINEVENTPROC proc = nullptr;
};

// What a thread that owns windows receives: sent messages, WinEvents for its subscriptions,
// posted messages and its quit request. The thread sleeps on `wake` inside GetMessageW.
struct ThreadQueue {
  std::deque<SentMessage*> sent;
  std::deque<PendingWinEvent> winEvents;
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  std::condition_variable wake;
};

struct WindowClass {
  WNDCLASSEXW registered{};
};

enum class GdiKind { Pen, Brush, Font, Bitmap, Region };
inline constexpr int kSelectableKinds = 4;  // pens, brushes, fonts and bitmaps

struct GdiObject {
  GdiKind kind = GdiKind::Brush;
  bool stock = false;
  bool deleted = false;
  bool systemOwned = false;  // a region handed to a window
};

struct DeviceContext {
  bool memory = false;  // from CreateCompatibleDC; otherwise a window's, from BeginPaint
  HGDIOBJ selected[kSelectableKinds] = {};
  int bkMode = OPAQUE;
  COLORREF textColor = 0;
};

// A thread started by CreateThread. Shared between its handle and a join in progress, so that
// closing the handle while another thread joins leaves the record alive.
struct ThreadRun {
  pthread_t thread{};
  bool joining = false;
  bool joined = false;
  std::condition_variable joinedSignal;
};

struct ProcessHandle {
  DWORD processId = 0;
  DWORD access = 0;
};

struct RegistryKey {
  std::map<std::wstring, RegistryValue> values;  // by folded value name
  bool volatileKey = false;  // created with REG_OPTION_VOLATILE: gone with the session
};

struct OpenKey {
  std::wstring path;  // folded
  REGSAM access = 0;
};

// A monitor as the desktop keeps it; the first of `Desktop::monitors` is the primary one.
struct Monitor {
  HMONITOR handle = nullptr;
  standin::MonitorSpec spec;
};

struct Desktop {
  std::mutex mutex;

  Faults faults;
  std::vector<Monitor> monitors;
  UINT systemDpi = 96;
  bool dpiAwarenessSet = false;
  // Other processes that are not per-monitor DPI aware (every other one is, as the browser is).
  std::set<DWORD> dpiUnawareProcesses;

  std::map<std::wstring, WindowClass> classes;
  std::map<std::uintptr_t, Window> windows;
  std::map<DWORD, ThreadQueue> queues;
  HWND foreground = nullptr;
  std::uint64_t zCounter = 0;
  std::map<std::uintptr_t, WinEventHook> winEventHooks;
  std::optional<MoveLoop> moveLoop;
  POINT pointer{};
  HCURSOR cursor = nullptr;  // what the system shows at the pointer

  std::map<DWORD, std::wstring> processImages;
  std::set<DWORD> refusedProcesses;
  std::set<DWORD> failingImageQueries;
  std::map<std::uintptr_t, ProcessHandle> processHandles;
  DWORD nextProcessId = 2000;
  StandardInput standardInput;
  std::map<std::uintptr_t, std::shared_ptr<ThreadRun>> threadHandles;

  std::map<std::uintptr_t, GdiObject> gdiObjects;
  std::map<std::uintptr_t, DeviceContext> deviceContexts;
  std::map<std::uintptr_t, int> deleteCounts;

  std::map<std::wstring, RegistryKey> registry;  // by folded key path
  std::map<std::uintptr_t, OpenKey> openRegistryKeys;

  std::map<int, int> fileModes;
  std::vector<Call> calls;
};

// The one desktop of the process, in its initial state until scripted. Never destroyed, so
// that threads ending during process exit can still reach it.
Desktop& desktop();

// The desktop with its mutex held for the caller's scope:
//   auto [d, lock] = lockedDesktop();
struct LockedDesktop {
  Desktop& d;
  std::unique_lock<std::mutex> lock;
};
LockedDesktop lockedDesktop();
// Puts every topic of the desktop back as resetDesktop promises.
void restoreInitialState(Desktop& d);

// A handle value never handed out before in this process.
std::uintptr_t newHandle();

template <typename Handle>
Handle asHandle(std::uintptr_t value) {
  return reinterpret_cast<Handle>(value);
}
inline std::uintptr_t handleValue(const void* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

void recordCall(Desktop& d, std::string name, std::vector<std::int64_t> args,
                std::wstring text = {});

// The calling thread's id. The first call on a thread also arranges for its windows to go when
// the thread ends.
DWORD currentThreadId();
// Gives the next thread to call currentThreadId the id that CreateThread already reported.
void presetCurrentThreadId(DWORD id);
DWORD newThreadId();

// The window behind a handle, existing or not, or null for a handle never created.
Window* findWindowRecord(Desktop& d, HWND window);
// The window behind a handle if it still exists.
Window* liveWindow(Desktop& d, HWND window);

// A window ceases to exist, after the windows it owns: its timers stop, a move loop on it ends,
// and the foreground passes on if it was in front. Senders waiting on it are the caller's to
// answer (dropSentMessages); those waiting on its owned windows are answered here.
void markGone(Desktop& d, HWND window);
// Everything that belonged to a thread that has ended: its windows and its queue.
void endThread(DWORD threadId);

// Wakes the thread that owns the window, if it is one of ours.
void wakeOwner(Desktop& d, const Window& window);
// Hands a sent message's result back to its blocked sender.
void answer(SentMessage& sent, LRESULT result);
// Runs the window's procedure on the calling thread; 0 when the window is gone. Takes the
// mutex itself, and releases it before the call. `sentByOtherThread` is what InSendMessage
// answers during the call.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                      bool sentByOtherThread = false);
// Shows a window; one that was hidden then needs painting.
void showWindow(Desktop& d, Window& window);
// Hides a window; the foreground passes on if it was in front.
void hideWindow(Desktop& d, HWND handle, Window& window);

// ---- Monitors and DPI, as Windows keeps them ----
// One 1920 by 1080 primary monitor at 96 DPI whose work area is the whole of it.
void resetMonitors(Desktop& d);
// The monitor with the largest share of `rect`; without any share, by `flags`.
const Monitor* monitorFromRect(const Desktop& d, const RECT& rect, DWORD flags);
// Where a window counts as being for its monitor: a minimised one where it will be restored.
RECT placementRect(const Window& window);
// The DPI a window of its process gets on its monitor now.
UINT dpiFor(const Desktop& d, const Window& window);
// When a host window of a per-monitor-aware process is on a monitor whose DPI is no longer the
// window's, the system tells it: WM_GETDPISCALEDSIZE asks for its size at the new DPI, then
// WM_DPICHANGED brings the new DPI and a rectangle of that size that keeps the window's corner,
// or, inside the move loop (`pointer` given), keeps the pointer over the same point of the
// window. Not again while one is being delivered. Takes the mutex itself.
void deliverDpiChange(HWND window, std::optional<POINT> pointer);

// ---- WinEvents, as the system raises them ----
// Queues `event` about `window` for every subscription that wants it: its range holds the
// event, its process and thread filters admit the window's, and a subscription that skips its
// own process (or thread) does not hear of the windows of that process (or thread). Delivered
// when the subscribing thread next retrieves messages.
void raiseWinEvent(Desktop& d, DWORD event, HWND window, LONG objectId = OBJID_WINDOW,
                   LONG childId = CHILDID_SELF);
// The front changes to `window`: EVENT_SYSTEM_FOREGROUND about it, unless it was in front.
void changeForeground(Desktop& d, HWND window);
// Takes the oldest event waiting for the thread whose subscription still exists.
std::optional<PendingWinEvent> nextWinEvent(Desktop& d, ThreadQueue& queue, WINEVENTPROC& proc);
// A thread's subscriptions end with it.
void unhookThread(Desktop& d, DWORD threadId);

// ---- Z-order and activation, as Windows keeps them ----
// The existing windows that `owner` owns, from the bottom of the z-order up.
std::vector<HWND> ownedWindows(Desktop& d, HWND owner);
// Puts the window at the top of its band (topmost windows above all others), with the windows
// it owns above it in their order.
void raise(Desktop& d, Window& window);
// Makes the window the foreground window and raises it.
void activate(Desktop& d, HWND handle, Window& window);
// The foreground window leaves: a popup's owner takes the front back if it can; otherwise the
// next visible, not minimised top-level window in z-order that does not refuse activation
// (WS_EX_NOACTIVATE), or none.
void passForeground(Desktop& d, HWND leaving);
// Existing windows from the top of the z-order down.
std::vector<HWND> zOrder(Desktop& d);
// Minimises or restores a window as ShowWindow does, hiding the windows it owns while it is
// minimised.
void minimise(Desktop& d, HWND handle, Window& window);
void restore(Desktop& d, Window& window);
// What ShowWindow(command) does to any window; returns whether it was visible before.
bool applyShowCommand(Desktop& d, HWND handle, Window& window, int command);

// What DefWindowProcW does for WM_SETCURSOR and for a press on a caption.
void setDefaultCursor(HWND window, LRESULT hitTest);
void startMoveLoop(HWND window);
// Answers 0 to every sender still waiting on a window that is gone.
void dropSentMessages(Desktop& d, HWND window);

// Closes a thread handle: false when the handle is not a thread's.
bool releaseThreadHandle(Desktop& d, std::uintptr_t handle);

// Creating a key creates the keys above it, as the registry does.
RegistryKey& createKey(Desktop& d, const std::wstring& foldedPath);

// Code units as the registry and CompareStringOrdinal compare them when case is ignored.
wchar_t foldCase(wchar_t unit);
std::wstring foldCase(const std::wstring& text);

// The initial state of the topics that need more than empty containers.
void resetGdi(Desktop& d);
void resetThreads(Desktop& d);

}  // namespace standin::detail
