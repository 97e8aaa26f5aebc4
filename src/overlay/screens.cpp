#include "overlay/screens.h"

namespace {

struct MonitorFacts {
  RECT work;
  UINT dpi;
};

bool monitorFacts(HMONITOR monitor, MonitorFacts& facts) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return false;
  UINT dpiX = 0;
  UINT dpiY = 0;
  facts.work = info.rcWork;
  facts.dpi = SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX != 0
                  ? dpiX
                  : GetDpiForSystem();
  return true;
}

MonitorFacts primaryMonitorFacts() {
  MonitorFacts facts{};
  // The primary monitor is the one at the origin.
  if (monitorFacts(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), facts)) return facts;
  return MonitorFacts{RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                      GetDpiForSystem()};
}

// The frame the user sees: Windows 10 and 11 count invisible resize borders in a sizable
// window's rectangle, the window manager knows better. Where it cannot tell (an older system,
// some Wines) the rectangle serves.
bool visibleFrame(HWND window, RECT& frame) {
  if (SUCCEEDED(
          DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof(frame)))) {
    return true;
  }
  return GetWindowRect(window, &frame) != FALSE;
}

bool inWorkArea(POINT point) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONULL);
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return false;
  const RECT& work = info.rcWork;
  return point.x >= work.left && point.x < work.right && point.y >= work.top &&
         point.y < work.bottom;
}

}  // namespace

BrowserScreen browserScreen(HWND browser) {
  RECT outer{};
  if (!visibleFrame(browser, outer)) return primaryScreen();
  MonitorFacts monitor{};
  if (!monitorFacts(MonitorFromWindow(browser, MONITOR_DEFAULTTONEAREST), monitor)) {
    monitor = primaryMonitorFacts();
  }
  BrowserScreen screen{monitor.work, monitor.work, monitor.dpi};
  // A window reaching past the edge of its screen is placed in the part that is on it.
  RECT onScreen{};
  if (IntersectRect(&onScreen, &outer, &monitor.work)) screen.frame = onScreen;
  return screen;
}

BrowserScreen primaryScreen() {
  const MonitorFacts primary = primaryMonitorFacts();
  return BrowserScreen{primary.work, primary.work, primary.dpi};
}

bool withinWorkAreas(const RECT& rect) {
  // Right and bottom are exclusive: the last pixels inside are one before them.
  return inWorkArea(POINT{rect.left, rect.top}) && inWorkArea(POINT{rect.right - 1, rect.top}) &&
         inWorkArea(POINT{rect.left, rect.bottom - 1}) &&
         inWorkArea(POINT{rect.right - 1, rect.bottom - 1});
}
