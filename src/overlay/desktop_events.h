// The indicator's subscriptions to the desktop's changes: one out-of-context WinEvent hook for
// each event of the table in desktop_events.cpp (a new foreground window, a minimise start, a
// window destroyed), so that the indicator hides as soon as its browser window leaves the front
// instead of at the next placement tick. The foreground hook hears every program; the other two
// hear only the browser's process when the browser that started the host is known (the record's
// `browserProcessId`), and every program otherwise. Held only while a recording is reported, so
// that an idle host wakes for nothing; made and released on the UI thread, whose message loop
// then delivers the callbacks. The tick stays, as the safety net and for systems that raise no
// such events.
#pragma once

#include <vector>

#include "overlay/rules/decision.h"
#include "overlay/rules/overlay_state.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"

// What a WinEvent is for the indicator: true with the decision's event written into `out` for an
// event of the table about a window itself. Any other event, and any about a part of a window (a
// caret, a scroll bar, a child object), is none of the indicator's. Nothing here asks the system:
// the event names a window by its handle alone, which may be gone already.
bool indicatorEventFor(DWORD event, HWND window, LONG objectId, LONG childId, IndicatorEvent& out);

class DesktopEvents {
 public:
  // Held beside one record, which finds them through its `desktopEvents`.
  explicit DesktopEvents(OverlayState& state);
  DesktopEvents(const DesktopEvents&) = delete;
  DesktopEvents& operator=(const DesktopEvents&) = delete;
  ~DesktopEvents();

  // Subscribes unless subscribed already; each of the indicator's events is decided at once, as a
  // placement tick is. A hook the system refuses is left out: the tick still sees that change,
  // later.
  void subscribe();
  // Ends every subscription; the callbacks reach the record no more.
  void release();
  bool subscribed() const;

 private:
  static void CALLBACK onEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId,
                               LONG childId, DWORD eventThread, DWORD eventTime);
  bool owns(HWINEVENTHOOK hook) const;

  OverlayState& state_;
  std::vector<WinEventHook> hooks_;
};
