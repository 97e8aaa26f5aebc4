// The one include through which the product reaches the Windows API and the C runtime's
// stream modes. The Windows build gets the real headers; the Linux build gets our stand-in,
// which declares the same names for the calls the host makes.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <dwmapi.h>
#include <fcntl.h>
#include <io.h>
#include <shellscalingapi.h>
#else
#include "standin/win32_api.h"
#endif
