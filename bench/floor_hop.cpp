// The hop floor: the plain floor plus the hand-over the host's design requires. A reader thread
// reads each frame and hands it with one SendMessageW to a window whose thread pumps messages,
// then writes the fixed reply; the end of the input is posted and ends the message loop. The
// window procedure does no work, so this is what the hop alone costs on top of the pipe.
#include <string_view>

#include "floor_io.h"
#include "platform/win32.h"

namespace {

constexpr UINT kFrameMessage = WM_APP + 1;
constexpr UINT kClosedMessage = WM_APP + 3;
constexpr wchar_t kClassName[] = L"NOVRA.Bench.HopFloor";

LRESULT CALLBACK floorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kFrameMessage:
      // Reads the frame the way the host reads its decoded message: through lParam.
      return reinterpret_cast<const std::string_view*>(lParam)->empty() ? 0 : 1;
    case kClosedMessage:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

DWORD WINAPI readerMain(LPVOID parameter) {
  const auto window = static_cast<HWND>(parameter);
  floor_io::FrameReader reader;
  std::string_view body;
  while (reader.next(body)) {
    SendMessageW(window, kFrameMessage, 0, reinterpret_cast<LPARAM>(&body));
    if (!floor_io::writeReply()) break;
  }
  PostMessageW(window, kClosedMessage, 0, 0);
  return 0;
}

}  // namespace

int main() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.lpfnWndProc = floorWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0) return 1;
  const HWND window = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      instance, nullptr);
  if (window == nullptr) return 1;

  const HANDLE reader = CreateThread(nullptr, 0, readerMain, window, 0, nullptr);
  if (reader == nullptr) return 1;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  WaitForSingleObject(reader, INFINITE);
  CloseHandle(reader);
  return 0;
}
