// The Linux stand-in for the part of the Windows API that the host calls: the same names,
// types and values, so the product's sources compile unchanged. Each function does what the
// host relies on of the real call and nothing more; tests script and read the simulated
// desktop through desktop.h. Written from what the host needs of each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Basic types -----------------------------------------------------------------------

using BOOL = int;
using BYTE = unsigned char;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using LONG_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using COLORREF = DWORD;
using LSTATUS = LONG;
using REGSAM = DWORD;
using WCHAR = wchar_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPCWCH = const WCHAR*;
using LPVOID = void*;
using PVOID = void*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using HANDLE = void*;
using HGDIOBJ = void*;
using HRESULT = std::int32_t;

// Makes each handle a pointer to a struct of its own, so the compiler rejects an HDC where an HWND
// is expected, while either still converts to the void* behind HANDLE and HGDIOBJ. The values are
// integers cast by `asHandle`, not addresses of such structs, so a handle must not be
// dereferenced.
#define NOVRA_STANDIN_HANDLE(name) \
  struct name##__ {                \
    int unused;                    \
  };                               \
  using name = name##__*

NOVRA_STANDIN_HANDLE(HWND);
NOVRA_STANDIN_HANDLE(HINSTANCE);
NOVRA_STANDIN_HANDLE(HDC);
NOVRA_STANDIN_HANDLE(HFONT);
NOVRA_STANDIN_HANDLE(HBRUSH);
NOVRA_STANDIN_HANDLE(HPEN);
NOVRA_STANDIN_HANDLE(HBITMAP);
NOVRA_STANDIN_HANDLE(HRGN);
NOVRA_STANDIN_HANDLE(HICON);
NOVRA_STANDIN_HANDLE(HMENU);
NOVRA_STANDIN_HANDLE(HKEY);
NOVRA_STANDIN_HANDLE(DPI_AWARENESS_CONTEXT);
NOVRA_STANDIN_HANDLE(HMONITOR);
NOVRA_STANDIN_HANDLE(HWINEVENTHOOK);
#undef NOVRA_STANDIN_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using PHKEY = HKEY*;

#define WINAPI
#define CALLBACK

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
using WINEVENTPROC = void (*)(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);

// ---- Structures ------------------------------------------------------------------------

struct RECT {
  // The member order matters to brace initialisation, as in `RECT{0, 0, 0, 0}`. Right and bottom
  // are exclusive: a width is right - left, so 0 to 1920 is 1920 pixels.
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

// Starts with the same members in the same order as MONITORINFO, so a pointer to it can be passed
// as a MONITORINFO* and `cbSize`, set by the caller, tells which of the two was given.
struct MONITORINFOEXW {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  WCHAR szDevice[32];
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

// Height comes before width and y before x, the reverse of CreateWindowExW's parameters; a
// positional initialiser must follow this order.
struct CREATESTRUCTW {
  // Carries the last argument of CreateWindowExW to the window procedure, which reads it during
  // WM_NCCREATE or WM_CREATE.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  // Signed, unlike the DWORD style constants: a style with WS_POPUP set reads as a negative number
  // here, so test bits rather than compare values.
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// ---- Values ----------------------------------------------------------------------------

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
// Sent before WM_CREATE, as WM_NCDESTROY is sent after WM_DESTROY; state tied to the window's
// lifetime is attached in the first and can be released in the last.
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
// Both words of wParam hold the new DPI and lParam points to the suggested window rectangle.
// WM_GETDPISCALEDSIZE comes first, so its answer sets the size of that rectangle.
inline constexpr UINT WM_DPICHANGED = 0x02E0;
inline constexpr UINT WM_GETDPISCALEDSIZE = 0x02E4;
// Start of the range an application may use for its own messages; numbers below it can collide
// with the system's or a control's.
inline constexpr UINT WM_APP = 0x8000;

// Answers to WM_NCHITTEST. Answering HTCAPTION over client pixels makes a press there count as a
// press on the caption, which is what starts the move loop.
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
// Answers to WM_MOUSEACTIVATE: whether the click activates the window, and in the ANDEAT forms
// that the click itself is then discarded.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

inline constexpr int GWLP_USERDATA = -21;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

// The top bit is set, so the constant needs an unsigned type; as a signed 32-bit value it would be
// negative.
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
// A combination of bits, not one flag: it contains WS_THICKFRAME (0x00CF0000 & 0x00040000 is
// non-zero). Testing for the whole style means masking and comparing with the full value.
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
// Extended styles are a separate word from the WS_ styles and reuse its bits: WS_EX_LAYERED is
// 0x00080000, which also lies inside WS_OVERLAPPEDWINDOW. Keep the two sets in their own
// arguments.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;

// Mostly opt-outs: with no flags SetWindowPos moves, resizes, reorders and activates the window,
// so a caller changing one aspect has to exclude the others.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// Consecutive numbers, not bits: SW_SHOWNORMAL | SW_SHOWMINIMIZED would be 3, which is
// SW_MAXIMIZE. Compare them with ==.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// GA_ROOT climbs the chain of parents, while GA_ROOTOWNER also follows owners, so an owned popup
// is its own root but has its owner's window as root owner.
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
inline constexpr UINT GW_OWNER = 4;

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

inline constexpr UINT SPI_SETWORKAREA = 0x002F;

// These decide the answer when a rectangle or window touches no monitor; with any overlap the flag
// plays no part.
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000u;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001u;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002u;
inline constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001u;
enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2 };
// The DPI of 100% scaling, used as the divisor when scaling: MulDiv(10, 120, 96) is 12.5, rounded
// to 13.
inline constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;

inline constexpr DWORD DWMWA_EXTENDED_FRAME_BOUNDS = 9;

inline constexpr HRESULT S_OK = 0;
// The failure codes have the top bit set, so the cast to a signed HRESULT makes them negative,
// which is what FAILED tests. Positive codes count as success too, so comparing with S_OK is
// stricter than SUCCEEDED.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline constexpr bool FAILED(HRESULT result) { return result < 0; }

inline constexpr DWORD LWA_ALPHA = 0x00000002u;
inline constexpr DWORD WDA_NONE = 0x00000000u;
inline constexpr DWORD WDA_EXCLUDEFROMCAPTURE = 0x00000011u;

// Takes effect together with DT_SINGLELINE; multi-line text is not centred vertically.
inline constexpr UINT DT_VCENTER = 0x00000004u;
inline constexpr UINT DT_SINGLELINE = 0x00000020u;
inline constexpr UINT DT_NOPREFIX = 0x00000800u;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// An index for GetStockObject, not a handle. With this pen selected, shapes such as Ellipse are
// filled without an outline.
inline constexpr int NULL_PEN = 8;
inline constexpr DWORD SRCCOPY = 0x00CC0020u;

inline constexpr int FW_BOLD = 700;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLEARTYPE_QUALITY = 5;

inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400u;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000u;
// Asks for the native device form of the path instead of the drive-letter form, so the two cannot
// be compared as text.
inline constexpr DWORD PROCESS_NAME_NATIVE = 0x00000001u;
// Subtracting CSTR_EQUAL gives the usual negative, zero or positive result. 0 is outside the range
// because CompareStringOrdinal returns it for bad arguments.
inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;
// A timeout argument that shares its value with the result WAIT_FAILED; the two are told apart by
// where they are used.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Registry calls return the status itself and zero is success, the opposite sense of a BOOL
// result.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_UNSUPPORTED_TYPE = 1630;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001u;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002u;
// Masks of accepted types, not the REG_ numbers: each is 1 shifted left by the type, so REG_SZ (1)
// gives 0x2 and REG_DWORD (4) gives 0x10. They can be combined to accept several types.
inline constexpr DWORD RRF_RT_REG_SZ = 0x00000002u;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x00000010u;

// WinEvents: the events the host subscribes to, the objects they name, how they are delivered.
inline constexpr DWORD EVENT_SYSTEM_FOREGROUND = 0x0003;
inline constexpr DWORD EVENT_SYSTEM_MINIMIZESTART = 0x0016;
inline constexpr DWORD EVENT_SYSTEM_MINIMIZEEND = 0x0017;
// Object events lie far above the system events, and a subscription takes one continuous range.
// One hook from 0x0003 to 0x800B would also receive everything between, so separate hooks keep the
// traffic down.
inline constexpr DWORD EVENT_OBJECT_CREATE = 0x8000;
inline constexpr DWORD EVENT_OBJECT_DESTROY = 0x8001;
inline constexpr DWORD EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
// With CHILDID_SELF this names the window itself. Location changes are also raised for carets and
// other objects, so a subscriber tracking windows must check the object id.
inline constexpr LONG OBJID_WINDOW = 0;
inline constexpr LONG OBJID_CARET = -8;
inline constexpr LONG CHILDID_SELF = 0;
// Zero, so it cannot be tested with &; out-of-context delivery is the absence of
// WINEVENT_INCONTEXT.
inline constexpr DWORD WINEVENT_OUTOFCONTEXT = 0x0000;
inline constexpr DWORD WINEVENT_SKIPOWNTHREAD = 0x0001;
inline constexpr DWORD WINEVENT_SKIPOWNPROCESS = 0x0002;
inline constexpr DWORD WINEVENT_INCONTEXT = 0x0004;

inline constexpr int _O_BINARY = 0x8000;
inline constexpr int _O_TEXT = 0x4000;

// Sentinel values for SetWindowPos's `insertAfter`, not windows. They are `inline const` because a
// reinterpret_cast is not allowed in a constant expression.
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));
inline const HKEY HKEY_CURRENT_USER =
    reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<std::intptr_t>(-4));

// Carries an integer in a string pointer. LoadCursorW compares the pointer value itself; reading
// it as text would access an invalid address.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(i)))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)

// The result is unsigned: a coordinate of -5 packed in a message comes back as 65531 and has to be
// cast to a signed 16-bit type to recover the sign.
inline constexpr WORD LOWORD(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFFu); }
inline constexpr WORD HIWORD(std::uintptr_t value) {
  return static_cast<WORD>((value >> 16) & 0xFFFFu);
}
// Narrowing to WORD first keeps a negative low half from spilling into the high one:
// MAKEWPARAM(-1, 2) is 0x0002FFFF. Widening to DWORD before the shift avoids shifting into the
// sign bit of an int.
inline constexpr WPARAM MAKEWPARAM(int low, int high) {
  return static_cast<WPARAM>(static_cast<DWORD>(static_cast<WORD>(low)) |
                             static_cast<DWORD>(static_cast<WORD>(high)) << 16);
}

inline constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(low)) |
                             static_cast<DWORD>(static_cast<WORD>(high)) << 16);
}

// ---- user32 ----------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
// The creation messages run inside this call, so the window procedure sees the handle before the
// caller does. Without WS_CHILD, `parent` names the owner.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Returns the previous value, so 0 may simply mean that nothing had been stored.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// Returns 0 for WM_QUIT and may return -1 on failure, so loops test for > 0. Sent messages and
// WinEvents for the thread are also served here, so a thread that stops calling it stalls its
// senders.
BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int exitCode);
// For a window of another thread the caller blocks until that thread runs the procedure. Two
// threads sending to each other without retrieving messages would deadlock; PostMessageW queues
// and returns at once.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
// The out-of-context callback runs on the subscribing thread while it retrieves messages, so that
// thread needs a message loop. Both ends of the range are included, and a zero process or thread
// id means no filter.
HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC proc,
                              DWORD processId, DWORD threadId, DWORD flags);
BOOL UnhookWinEvent(HWINEVENTHOOK hook);

// On success the region belongs to the system and the caller must not use or delete it; on failure
// the caller still has to delete it.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL SetWindowDisplayAffinity(HWND window, DWORD affinity);
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
UINT GetDpiForSystem();
UINT GetDpiForWindow(HWND window);
// True while the procedure handles a message sent from another thread, whose sender is blocked
// until it returns.
BOOL InSendMessage();

HMONITOR MonitorFromWindow(HWND window, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

HWND GetForegroundWindow();
HWND GetWindow(HWND window, UINT command);
HWND GetAncestor(HWND window, UINT flags);
HWND GetDesktopWindow();
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
BOOL IsWindow(HWND window);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
int GetSystemMetrics(int index);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);

// Starting the paint clears the window's pending update; a WM_PAINT handler that skips it would
// keep receiving WM_PAINT. Pair it with EndPaint.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);

// ---- gdi32 -----------------------------------------------------------------------------

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// Returns the object it replaces. Put that one back before deleting the new object or the device
// context, since a selected object must not be deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
HDC CreateCompatibleDC(HDC dc);
// `dc` sets the colour format. A new memory context holds a monochrome bitmap, so passing the
// window's context is what gives a colour one.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
BOOL DeleteDC(HDC dc);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight);

// ---- shcore and dwmapi -----------------------------------------------------------------

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);
HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size);

// ---- kernel32 --------------------------------------------------------------------------

HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// `size` goes in as the buffer's capacity in characters and comes back as the length written,
// without the terminator.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, PDWORD size);
BOOL CloseHandle(HANDLE handle);
int CompareStringOrdinal(LPCWCH a, int aLength, LPCWCH b, int bLength, BOOL ignoreCase);
int MulDiv(int number, int numerator, int denominator);
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// Returns null on failure, including for non-zero `flags`. The handle is separate from the thread:
// closing it leaves the thread running but gives up the means to wait for it.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD threadId);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// ---- advapi32 --------------------------------------------------------------------------

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR valueName, DWORD flags, LPDWORD type,
                     PVOID data, LPDWORD dataSize);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                        REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition);
// `dataSize` is in bytes and for REG_SZ includes the terminator: "ab" takes 3 * sizeof(WCHAR),
// which is 12 with Linux's 4-byte wchar_t and 6 on Windows.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegCloseKey(HKEY key);

// ---- C runtime -------------------------------------------------------------------------

int _setmode(int fd, int mode);
int _fileno(std::FILE* stream);

// ---- kernel32: standard handles and pipes ----------------------------------------------

using ULONG = std::uint32_t;
using PULONG = ULONG*;

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
// Distinct from null, and GetStdHandle can yield either: this value for failure, null when the
// process has no such handle.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// The client end and the byte type are both zero, so they show as the absence of PIPE_SERVER_END
// and PIPE_TYPE_MESSAGE in the flags.
inline constexpr DWORD PIPE_CLIENT_END = 0x00000000u;
inline constexpr DWORD PIPE_SERVER_END = 0x00000001u;
inline constexpr DWORD PIPE_TYPE_BYTE = 0x00000000u;
inline constexpr DWORD PIPE_TYPE_MESSAGE = 0x00000004u;

HANDLE GetStdHandle(DWORD which);
BOOL GetNamedPipeInfo(HANDLE pipe, LPDWORD flags, LPDWORD outBufferSize, LPDWORD inBufferSize,
                      LPDWORD maxInstances);
BOOL GetNamedPipeServerProcessId(HANDLE pipe, PULONG serverProcessId);
