// Scripting and inspection of the stand-in desktop, for tests only: product code never
// includes this file. A test builds the desktop it needs (other processes' windows, the
// foreground window, the screen, the registry, faults to inject), runs product code, and then
// reads back what the platform was told to do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin/records.h"
#include "standin/win32_api.h"

namespace standin {

// What the stand-in does before main (standin/runtime.cpp), here so that a test can run it in a
// child started without a standard stream. On Windows the C runtime keeps the descriptor of a
// standard stream the process was started without taken, with no handle behind it: reading or
// writing it fails, and no file opened later becomes that stream. Linux hands the lowest free
// descriptor to the next open, pipe or socket, the runtime's own included (a sanitizer probes
// memory through a pipe), and a read of standard input would read what that holds. So each such
// descriptor is taken by one that fails every read (a directory) and every write (opened to read
// only). It makes only calls that are safe in a child forked from threads.
void holdMissingStandardStreams();

// An empty desktop: no windows, classes, timers or registry keys; a 1920 by 1080 primary screen
// at 96 DPI; no faults; empty call log. Call at the start of every test.
void resetDesktop();

// ---- Other processes and their windows ---------------------------------------------------

// A visible top-level window of a new process whose image is `imagePath`, at `rect`, with
// `style` (WS_THICKFRAME: a sizable frame, whose resize borders the user does not see).
HWND addWindow(const std::wstring& imagePath, RECT rect, DWORD style = 0);
// A window of `owner`'s process that `owner` owns, at `rect`, with `style`: a popup, bubble or
// dialog of a browser frame. With `activate` it comes up in front, as a popup that takes the
// focus; without, it carries WS_EX_NOACTIVATE and comes up above its owner without activation,
// as a menu does, and the front stays where it was. Null when the owner does not exist.
HWND addOwnedWindow(HWND owner, RECT rect, bool activate, DWORD style = WS_POPUP);
// Another unowned top-level window of the process that owns `sibling`: a second browser frame,
// a tool window. It comes up on top without taking the front.
HWND addWindowOf(HWND sibling, RECT rect);
// Puts a window into the topmost band or takes it out, and raises it.
void setTopmost(HWND window, bool topmost);
// A window that no process owns (GetWindowThreadProcessId reports process id 0).
HWND addOrphanWindow(RECT rect);
DWORD processOf(HWND window);

// The user brings the window to the front (null: no foreground window). A window that is gone
// cannot be brought there: false, and the front stays as it was.
bool setForeground(HWND window);
// ShowWindow on another program's window, as that program would call it: SW_MINIMIZE hands
// the front to the next window, SW_SHOWMINIMIZED keeps it, SW_RESTORE brings it back.
// Returns whether the window was visible before.
bool showWindow(HWND window, int command);
// Every existing window, from the top of the z-order down (topmost windows first).
std::vector<HWND> zOrder();
void setVisible(HWND window, bool visible);
void moveWindow(HWND window, RECT rect);
// IsWindow answers false afterwards; if it was in front, the next visible window in z-order
// that accepts activation takes the front.
void closeWindow(HWND window);
void setRectReadable(HWND window, bool readable);
void refuseOpenProcess(DWORD processId, bool refuse);  // OpenProcess answers null
void failImageQuery(DWORD processId, bool fail);       // QueryFullProcessImageNameW fails

// The monitors, the primary one first (its rectangle starts at the origin). Monitors whose
// rectangle an earlier one had keep its handle; the others are new, and the handles of monitors
// that went answer nothing any more. The host's windows are told of the change as Windows tells
// them: WM_DPICHANGED where their monitor's DPI changed, WM_DISPLAYCHANGE, and WM_SETTINGCHANGE
// with SPI_SETWORKAREA when a work area changed.
void setMonitors(const std::vector<MonitorSpec>& monitors);
std::vector<HMONITOR> monitors();
// The system DPI: what GetDpiForSystem answers, set at sign-in; independent of the monitors'.
void setSystemDpi(UINT dpi);
// The process of the window is not per-monitor DPI aware: its windows report 96 DPI wherever
// they are.
void setDpiUnaware(HWND window);

// ---- The user's mouse -----------------------------------------------------------------------

// The pointer moves to a screen point: the window under it is asked what is there
// (WM_NCHITTEST) and which cursor to show (WM_SETCURSOR).
void moveMouse(POINT at);
// The left button goes down: the window under the pointer is activated unless it refuses
// (WS_EX_NOACTIVATE, or a no-activate answer to WM_MOUSEACTIVATE); a press on a caption starts
// the system's move loop (WM_ENTERSIZEMOVE).
void press(POINT at);
// While a move loop runs, the window follows the pointer.
void dragTo(POINT at);
// The button comes up: a move loop ends with WM_EXITSIZEMOVE.
void release(POINT at);
bool inMoveLoop();
HCURSOR cursor();  // what the system shows at the pointer

// Whether this thread has a WM_QUIT waiting: PostQuitMessage was called and GetMessageW has
// not handed it out yet (it comes once no posted message is left).
bool quitPending();

// The user signs out and in again: volatile registry keys are gone.
void signOut();

// ---- WinEvents ------------------------------------------------------------------------------

// The program that owns `window` raises an event about it (NotifyWinEvent), as programs do for
// their own objects, and as the system does ahead of a change it has not made yet (a minimise
// start before the window is minimised).
void notifyWinEvent(DWORD event, HWND window, LONG objectId = OBJID_WINDOW,
                    LONG childId = CHILDID_SELF);
// The subscriptions that exist, in the order they were made.
std::vector<WinEventHookRecord> winEventHooks();
// Events queued for this thread's subscriptions and not yet delivered, in the order they
// will be.
std::vector<WinEventRecord> pendingWinEvents();

// ---- Faults in the host's own calls --------------------------------------------------------

Faults& faults();

// ---- The host's own windows as the platform sees them ---------------------------------------

// The most recently created host window of that class, or null.
HWND findWindow(const std::wstring& className);
WindowRecord windowRecord(HWND window);
// What the class was registered with (cbSize, style, cursor...), if it was.
std::optional<WNDCLASSEXW> registeredClass(const std::wstring& className);
bool dpiAwarenessSet();  // SetProcessDpiAwarenessContext was called with per-monitor v2
// How many threads wait in SendMessageW on the window for its thread to take their message up.
int waitingSenders(HWND window);

// ---- Recorded calls (see Call in records.h) -----------------------------------------------

const std::vector<Call>& calls();
std::vector<Call> callsNamed(const std::string& name);
void clearCalls();

// GDI objects created by the host and not yet deleted nor handed to the system.
int liveGdiObjects();
int deleteCount(HGDIOBJ object);
// Process handles opened and not yet closed; registry key handles likewise.
int openProcessHandles();
int openRegistryKeys();

// ---- Registry, kept in memory -----------------------------------------------------------

// Keys are paths below HKEY_CURRENT_USER, such as L"Software\\Vendor\\Program".
void setRegistryValue(const std::wstring& key, const std::wstring& name, DWORD type,
                      std::vector<BYTE> data);
void setRegistryDword(const std::wstring& key, const std::wstring& name, DWORD value);
std::optional<RegistryValue> registryValue(const std::wstring& key, const std::wstring& name);
bool registryKeyExists(const std::wstring& key);

// ---- The process's standard input ------------------------------------------------------

// What the process's standard input is, as the program that starts the host made it; until
// set, and after resetDesktop, no pipe at all.
void setStandardInput(const StandardInput& input);

}  // namespace standin
