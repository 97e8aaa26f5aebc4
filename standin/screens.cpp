// Monitors and DPI as Windows keeps them: which monitor a window, rectangle or point is on, each
// monitor's work area and effective DPI, a window's DPI and the messages that tell it of a
// change, and the visible frame the desktop window manager reports.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "standin/state.h"

namespace standin::detail {
namespace {

// A thick-framed window's resize borders at 96 DPI: outside what the user sees on the left,
// right and bottom, though GetWindowRect counts them.
constexpr LONG kInvisibleBorder96 = 7;

std::int64_t overlapArea(const RECT& a, const RECT& b) {
  const std::int64_t width = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t height = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// The gap between a rectangle and a monitor, squared: 0 when they touch or overlap.
std::int64_t distanceSquared(const RECT& r, const RECT& m) {
  const std::int64_t dx = std::max<std::int64_t>(
      {0, std::int64_t{m.left} - r.right + 1, std::int64_t{r.left} - m.right + 1});
  const std::int64_t dy = std::max<std::int64_t>(
      {0, std::int64_t{m.top} - r.bottom + 1, std::int64_t{r.top} - m.bottom + 1});
  return dx * dx + dy * dy;
}

const Monitor* byFlags(const Desktop& d, const RECT& r, DWORD flags) {
  if (d.monitors.empty()) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return &d.monitors.front();
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  const Monitor* nearest = nullptr;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (const Monitor& monitor : d.monitors) {
    const std::int64_t distance = distanceSquared(r, monitor.spec.rect);
    if (distance < best) {
      best = distance;
      nearest = &monitor;
    }
  }
  return nearest;
}

const Monitor* findMonitor(const Desktop& d, HMONITOR handle) {
  for (const Monitor& monitor : d.monitors) {
    if (monitor.handle == handle) return &monitor;
  }
  return nullptr;
}

bool contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

void resetMonitors(Desktop& d) {
  d.monitors.clear();
  const RECT screen{0, 0, 1920, 1080};
  d.monitors.push_back(
      Monitor{asHandle<HMONITOR>(newHandle()), standin::MonitorSpec{screen, screen, 96}});
}

const Monitor* monitorFromRect(const Desktop& d, const RECT& rect, DWORD flags) {
  // An empty rectangle counts as its top-left point.
  const RECT r = rect.left < rect.right && rect.top < rect.bottom
                     ? rect
                     : RECT{rect.left, rect.top, rect.left + 1, rect.top + 1};
  const Monitor* largest = nullptr;
  std::int64_t best = 0;
  for (const Monitor& monitor : d.monitors) {
    const std::int64_t area = overlapArea(r, monitor.spec.rect);
    if (area > best) {
      best = area;
      largest = &monitor;
    }
  }
  return largest != nullptr ? largest : byFlags(d, r, flags);
}

RECT placementRect(const Window& window) {
  return window.iconic ? window.restoredRect : window.record.rect;
}

UINT dpiFor(const Desktop& d, const Window& window) {
  const bool aware =
      window.hostOwned ? d.dpiAwarenessSet : d.dpiUnawareProcesses.count(window.processId) == 0;
  if (!aware) return USER_DEFAULT_SCREEN_DPI;
  const Monitor* monitor = monitorFromRect(d, placementRect(window), MONITOR_DEFAULTTONEAREST);
  return monitor != nullptr ? monitor->spec.dpi : USER_DEFAULT_SCREEN_DPI;
}

void deliverDpiChange(HWND handle, std::optional<POINT> pointer) {
  UINT dpi = 0;
  RECT rect{};
  SIZE proposed{};
  {
    auto [d, lock] = lockedDesktop();
    Window* window = liveWindow(d, handle);
    // Windows that are not per-monitor aware are scaled by the system and told nothing.
    if (window == nullptr || !window->hostOwned || !d.dpiAwarenessSet || window->dpiChanging) {
      return;
    }
    dpi = dpiFor(d, *window);
    if (dpi == window->dpi) return;
    rect = window->record.rect;
    // Unless the window asks for another, the size it has, scaled to the new DPI.
    proposed =
        SIZE{MulDiv(rect.right - rect.left, static_cast<int>(dpi), static_cast<int>(window->dpi)),
             MulDiv(rect.bottom - rect.top, static_cast<int>(dpi), static_cast<int>(window->dpi))};
    window->dpiChanging = true;
  }
  SIZE size = proposed;
  // Asked while the window still has its old DPI.
  if (SendMessageW(handle, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&size)) == 0) {
    size = proposed;
  }
  {
    auto [d, lock] = lockedDesktop();
    Window* window = liveWindow(d, handle);
    if (window == nullptr) return;
    window->dpi = dpi;
  }
  // Outside the move loop the suggestion keeps the corner; inside it, the pointer stays over the
  // same point of the window.
  POINT corner{rect.left, rect.top};
  if (pointer) {
    const LONG width = std::max<LONG>(rect.right - rect.left, 1);
    const LONG height = std::max<LONG>(rect.bottom - rect.top, 1);
    corner = POINT{pointer->x - MulDiv(pointer->x - rect.left, size.cx, width),
                   pointer->y - MulDiv(pointer->y - rect.top, size.cy, height)};
  }
  RECT suggested{corner.x, corner.y, corner.x + size.cx, corner.y + size.cy};
  SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(static_cast<int>(dpi), static_cast<int>(dpi)),
               reinterpret_cast<LPARAM>(&suggested));
  auto [d, lock] = lockedDesktop();
  if (Window* window = liveWindow(d, handle)) window->dpiChanging = false;
}

}  // namespace standin::detail

using namespace standin::detail;

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  auto [d, lock] = lockedDesktop();
  const Window* target = liveWindow(d, window);
  if (target == nullptr) return nullptr;
  const Monitor* monitor = monitorFromRect(d, placementRect(*target), flags);
  return monitor != nullptr ? monitor->handle : nullptr;
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  auto [d, lock] = lockedDesktop();
  if (rect == nullptr) return nullptr;
  const Monitor* monitor = monitorFromRect(d, *rect, flags);
  return monitor != nullptr ? monitor->handle : nullptr;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  auto [d, lock] = lockedDesktop();
  for (const Monitor& monitor : d.monitors) {
    if (contains(monitor.spec.rect, point)) return monitor.handle;
  }
  const Monitor* monitor = monitorFromRect(d, RECT{point.x, point.y, point.x, point.y}, flags);
  return monitor != nullptr ? monitor->handle : nullptr;
}

BOOL GetMonitorInfoW(HMONITOR handle, MONITORINFO* info) {
  auto [d, lock] = lockedDesktop();
  const Monitor* monitor = findMonitor(d, handle);
  // A monitor that has gone, as after it was unplugged, answers nothing.
  if (monitor == nullptr || info == nullptr ||
      (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    return FALSE;
  }
  info->rcMonitor = monitor->spec.rect;
  info->rcWork = monitor->spec.work;
  info->dwFlags = monitor == &d.monitors.front() ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* extended = reinterpret_cast<MONITORINFOEXW*>(info);
    const std::wstring device =
        L"\\\\.\\DISPLAY" + std::to_wstring(monitor - d.monitors.data() + 1);
    std::fill(std::begin(extended->szDevice), std::end(extended->szDevice), L'\0');
    std::copy(device.begin(), device.end(), extended->szDevice);
  }
  return TRUE;
}

HRESULT GetDpiForMonitor(HMONITOR handle, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY) {
  auto [d, lock] = lockedDesktop();
  const Monitor* monitor = findMonitor(d, handle);
  // The angular and raw DPIs of the panel are not modelled: asking for them fails, so that a test
  // shows it rather than a made-up answer.
  if (monitor == nullptr || type != MDT_EFFECTIVE_DPI || dpiX == nullptr || dpiY == nullptr) {
    return E_INVALIDARG;
  }
  *dpiX = monitor->spec.dpi;
  *dpiY = monitor->spec.dpi;
  return S_OK;
}

UINT GetDpiForWindow(HWND window) {
  auto [d, lock] = lockedDesktop();
  const Window* target = liveWindow(d, window);
  if (target == nullptr) return 0;
  // The host's own windows keep the DPI they were last told of; another program's follows its
  // monitor as that program does.
  return target->hostOwned ? target->dpi : dpiFor(d, *target);
}

HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size) {
  auto [d, lock] = lockedDesktop();
  if (d.faults.frameBounds) return E_NOTIMPL;
  // Of the attributes only the visible frame is provided.
  if (attribute != DWMWA_EXTENDED_FRAME_BOUNDS || value == nullptr || size != sizeof(RECT)) {
    return E_INVALIDARG;
  }
  const Window* target = liveWindow(d, window);
  if (target == nullptr || !target->rectReadable) return E_HANDLE;
  RECT frame = target->record.rect;
  if ((target->record.style & WS_THICKFRAME) != 0) {
    const LONG border = MulDiv(kInvisibleBorder96, static_cast<int>(dpiFor(d, *target)),
                               static_cast<int>(USER_DEFAULT_SCREEN_DPI));
    frame.left += border;
    frame.right -= border;
    frame.bottom -= border;
  }
  *static_cast<RECT*>(value) = frame;
  return S_OK;
}
