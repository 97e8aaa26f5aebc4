// The private window messages through which the reader thread reaches the indicator window.
// The reader thread is their only sender; the window procedure their only receiver.
#pragma once

#include "platform/win32.h"

// wParam 0, lParam the address of the decoded StateMessage, valid only during the
// synchronous SendMessageW. Answered 1 when the indicator is shown afterwards, else 0.
inline constexpr UINT WM_HOST_STATE = WM_APP + 1;
// wParam 0, lParam 0: a frame whose body did not decode. Always answered 0.
inline constexpr UINT WM_HOST_INVALID = WM_APP + 2;
// Posted once, as the reader thread's last act: the channel has ended.
inline constexpr UINT WM_HOST_CLOSED = WM_APP + 3;
