// The indicator window itself: its class, and the window as start-up creates it, hidden, with
// its pill shape, opaque layering and exclusion from screen captures.
#pragma once

#include "overlay/overlay_state.h"
#include "platform/win32.h"

inline constexpr wchar_t kWindowClassName[] = L"NOVRA.NativeOverlay.Window";
inline constexpr wchar_t kWindowTitle[] = L"NOVRA REC";

// Above ordinary windows, out of the task bar, layered, and never activated: not by a click,
// and not when the window in front goes away.
inline constexpr DWORD kIndicatorExStyle =
    WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;

// Registers the class with overlayWindowProc and the four-way move cursor; false on failure.
bool registerIndicatorClass(HINSTANCE instance);

// Creates the hidden indicator window with `state` attached, sized from it; null on failure.
// The pill region, layering and capture exclusion are best effort, as the system allows.
HWND createIndicatorWindow(HINSTANCE instance, OverlayState& state);
