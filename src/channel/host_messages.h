// The private window messages through which the reader thread reaches the indicator window.
// The reader thread is their only sender; the window procedure their only receiver.
#pragma once

#include "platform/win32.h"

// Every program on the desktop can send or post these numbers to the indicator, or broadcast
// them. So the reader thread puts the run's channel key in wParam of each of them, a random
// value only the process's two threads know, and the window acts on a message only when its
// wParam holds that key: anything else is answered 0 before lParam is looked at.

// lParam the address of the decoded StateMessage, valid only during the synchronous
// SendMessageW. Answered 1 when the indicator is shown afterwards, else 0.
inline constexpr UINT WM_HOST_STATE = WM_APP + 1;
// lParam 0: a frame whose body did not decode. Always answered 0.
inline constexpr UINT WM_HOST_INVALID = WM_APP + 2;
// lParam 0, posted once, as the reader thread's last act: the channel has ended.
inline constexpr UINT WM_HOST_CLOSED = WM_APP + 3;
