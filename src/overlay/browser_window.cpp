#include "overlay/browser_window.h"

#include <iterator>
#include <string>

#include "platform/kernel_handle.h"

namespace {

constexpr wchar_t kBrowserImageName[] = L"chrome.exe";
// The longest path Windows gives for a process image, in characters.
constexpr DWORD kImagePathCapacity = 32768;

}  // namespace

std::wstring_view imageFileName(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

bool isBrowserImagePath(std::wstring_view path) {
  constexpr int nameLength = static_cast<int>(std::size(kBrowserImageName) - 1);
  const std::wstring_view name = imageFileName(path);
  if (name.size() != static_cast<std::size_t>(nameLength)) return false;
  return CompareStringOrdinal(name.data(), nameLength, kBrowserImageName, nameLength, TRUE) ==
         CSTR_EQUAL;
}

bool findForegroundBrowserWindow(HWND& found) {
  const HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return false;
  // The browser's popups, bubbles and dialogs are windows of their own that its frame owns, and
  // most take the front when they open: one of them in front is its frame in front. An unowned
  // window of the browser (a detached tool window, picture-in-picture) is its own root owner.
  const HWND frame = GetAncestor(foreground, GA_ROOTOWNER);
  if (frame == nullptr) return false;
  if (!IsWindowVisible(frame)) return false;
  // A minimised window stays visible, and may stay in front, but is off every screen.
  if (IsIconic(frame)) return false;

  DWORD processId = 0;
  GetWindowThreadProcessId(frame, &processId);
  if (processId == 0) return false;

  // Nothing is cached between queries, so a change of the foreground process is seen at once.
  std::wstring path;
  DWORD count = kImagePathCapacity;
  BOOL queried = FALSE;
  {
    const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return false;
    path.assign(kImagePathCapacity, L'\0');
    queried = QueryFullProcessImageNameW(process.get(), 0, path.data(), &count);
  }  // the process handle is closed here, before the result is looked at
  if (!queried || count == 0) return false;

  if (!isBrowserImagePath(std::wstring_view(path.data(), count))) return false;
  found = frame;
  return true;
}

HWND browserWindowInFront() {
  HWND found = nullptr;
  return findForegroundBrowserWindow(found) ? found : nullptr;
}
