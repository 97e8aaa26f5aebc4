// The indicator's subscriptions to the desktop's changes: one out-of-context WinEvent hook each
// for a new foreground window, a minimise start and a window destroyed, so that the indicator
// hides as soon as its browser window leaves the front instead of at the next placement tick.
// The foreground hook hears every program; the other two hear only the browser's process when
// the browser that started the host is known, and every program otherwise.
// Held only while a recording is reported, so that an idle host wakes for nothing; made and
// released on the UI thread, whose message loop then delivers the callbacks. The tick stays,
// as the safety net and for systems that raise no such events.
#pragma once

#include <cstddef>

#include "platform/unique_handle.h"
#include "platform/win32.h"

struct OverlayState;

// What an event is handed to, with the record it was subscribed for.
using DesktopEventSink = void (*)(OverlayState& state, DWORD event, HWND window, LONG objectId,
                                  LONG childId);

class DesktopEvents {
 public:
  DesktopEvents() = default;
  // Subscriptions belong to one record, at its address: a copy, or a record assigned over,
  // starts without any (and gives up those it had).
  DesktopEvents(const DesktopEvents&) {}
  DesktopEvents& operator=(const DesktopEvents& other);
  ~DesktopEvents();

  // Subscribes for `state` unless subscribed already; each event goes to `sink`.
  // `browserProcessId` is the browser that started the host, 0 when not known. A hook the
  // system refuses is left out: the tick still sees that change, later.
  void subscribe(OverlayState& state, DWORD browserProcessId, DesktopEventSink sink);
  // Ends every subscription; the callbacks reach the record no more.
  void release();
  bool subscribed() const;

 private:
  static void CALLBACK onEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId,
                               LONG childId, DWORD eventThread, DWORD eventTime);
  bool owns(HWINEVENTHOOK hook) const;

  static constexpr std::size_t kHookCount = 3;
  WinEventHook hooks_[kHookCount];
  OverlayState* state_ = nullptr;
  DesktopEventSink sink_ = nullptr;
};
