#include "overlay/browser_window.h"

#include <string>

#include "platform/unique_handle.h"

namespace {

// The executables of the Chromium browsers that find the host through its registration:
// Chrome and Chromium, Edge, Brave, Vivaldi and Opera.
constexpr std::wstring_view kBrowserImageNames[] = {L"chrome.exe", L"msedge.exe", L"brave.exe",
                                                    L"vivaldi.exe", L"opera.exe"};
// The longest path Windows gives for a process image, in characters.
constexpr DWORD kImagePathCapacity = 32768;

bool sameImageName(std::wstring_view name, std::wstring_view browser) {
  if (name.size() != browser.size()) return false;
  const int length = static_cast<int>(browser.size());
  return CompareStringOrdinal(name.data(), length, browser.data(), length, TRUE) == CSTR_EQUAL;
}

// Whether the process's executable has a browser's image name. Nothing is cached between
// queries, so a change of the foreground process is seen at once.
bool hasBrowserImage(DWORD processId) {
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
  return isBrowserImagePath(std::wstring_view(path.data(), count));
}

}  // namespace

std::wstring_view imageFileName(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

bool isBrowserImagePath(std::wstring_view path) {
  const std::wstring_view name = imageFileName(path);
  for (const std::wstring_view browser : kBrowserImageNames) {
    if (sameImageName(name, browser)) return true;
  }
  return false;
}

bool findForegroundBrowserWindow(HWND& found, DWORD browserProcessId) {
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

  // The process that started the host is the browser, whatever its executable is called, and
  // another program named like a browser is not; only when that process is not known does the
  // image name decide.
  const bool browsers =
      browserProcessId != 0 ? processId == browserProcessId : hasBrowserImage(processId);
  if (!browsers) return false;
  found = frame;
  return true;
}
