// What the host is known by from outside: the indicator window's class and title (how another
// program finds the window), the registry key and values of the remembered position (under
// HKEY_CURRENT_USER), and the native-messaging name (the browser's registry key, the manifest
// and every reply carry it). Each is written here alone: the product and the test programs
// include this file; the packaging build (cmake/host_names.cmake) and tests/programs/wine_desktop.py
// read it, so keep one definition a line in this form.
#pragma once

inline constexpr wchar_t kWindowClassName[] = L"NOVRA.NativeOverlay.Window";
inline constexpr wchar_t kWindowTitle[] = L"NOVRA REC";
inline constexpr wchar_t kPositionKey[] = L"Software\\QUORIL\\NOVRA\\Overlay";
inline constexpr wchar_t kPositionXValue[] = L"X";
inline constexpr wchar_t kPositionYValue[] = L"Y";
inline constexpr char kHostName[] = "com.quoril.novra.overlay";
