// What the host is known by from outside: its window class and title, the registry key of the
// remembered position (under HKEY_CURRENT_USER) and its native-messaging name. The test programs
// take them from here, and tools/wine_desktop.py reads this file for the Python side, so each is
// written once for all of them. One definition a line, in the form the Python side reads.
#pragma once

namespace host_names {

inline constexpr wchar_t kIndicatorClass[] = L"NOVRA.NativeOverlay.Window";
inline constexpr wchar_t kIndicatorTitle[] = L"NOVRA REC";
inline constexpr wchar_t kPositionKey[] = L"Software\\QUORIL\\NOVRA\\Overlay";
inline constexpr char kHostName[] = "com.quoril.novra.overlay";

}  // namespace host_names
