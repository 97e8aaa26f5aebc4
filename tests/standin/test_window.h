// A window of the stand-in desktop whose procedure a test supplies, attached through the
// creation parameter the way the host attaches its own state.
#pragma once

#include <functional>

#include "platform/win32.h"
#include "standin/desktop.h"

struct TestWindow {
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handle;
};

inline LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* test = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (test != nullptr && test->handle) {
    return test->handle(window, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

inline constexpr wchar_t kTestClass[] = L"StandinTestWindow";

// Resets the desktop and registers the test class; call once at the start of a test.
inline void prepareDesktop() {
  standin::resetDesktop();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = testWindowProc;
  windowClass.lpszClassName = kTestClass;
  RegisterClassExW(&windowClass);
}

// A hidden window owned by the calling thread.
inline HWND createTestWindow(TestWindow& test) {
  return CreateWindowExW(0, kTestClass, L"", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr, nullptr,
                         &test);
}
