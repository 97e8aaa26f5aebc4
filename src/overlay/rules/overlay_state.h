// The indicator's whole state. One record per process, owned by the entry function, reached
// through the window's user data, used on the UI thread.
#pragma once

#include <cstdint>

#include "overlay/rules/indicator_geometry.h"
#include "platform/win32.h"

class DesktopEvents;

struct OverlayState {
  HWND window = nullptr;
  HFONT font = nullptr;
  // The flags the extension last reported.
  bool recording = false;
  bool targetTabActive = false;
  bool targetWindowFocused = false;
  bool shown = false;
  // The browser window a "hide" captured; read only while candidatePending.
  HWND candidateWindow = nullptr;
  bool candidatePending = false;
  // The browser window the indicator belongs to; read only while bound.
  HWND boundWindow = nullptr;
  bool bound = false;
  bool targetLost = false;  // the bound window is gone; set only while bound
  bool hasSavedPosition = false;
  std::int32_t savedX = 0;
  std::int32_t savedY = 0;
  // The size at 96 DPI until start-up makes the indicator for the system DPI.
  std::int32_t width = kIndicatorWidth96;
  std::int32_t height = kIndicatorHeight96;
  // The DPI that width, height, the font and the window's region are made for; 0 until
  // start-up has made them.
  UINT dpi = 0;
  // Between WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE: the user is dragging the indicator.
  bool moving = false;
  // A new DPI is being followed (placement carries out the decision's Rescale): a move it makes
  // that changes the DPI again is not followed in turn, so the indicator cannot swing between two
  // monitors.
  bool rescaling = false;
  // The run's channel key (channel/host_messages.h), set by start-up before the window exists;
  // while it is 0 no private message is acted on.
  WPARAM channelKey = 0;
  // Set by destroyIndicatorWindow just before it destroys the window: a WM_DESTROY while it is
  // false was sent or posted by another program.
  bool destroying = false;
  // The browser that started the host, as start-up learnt it from standard input's pipe before
  // the reader thread began reading; its windows are then the browser's, whatever its image
  // name. 0: not known, and the image name decides.
  DWORD browserProcessId = 0;
  // Who holds the WinEvent subscriptions (overlay/desktop_events.h), set by start-up beside the
  // record; they are held while a recording is reported and released before the window is
  // destroyed.
  DesktopEvents* desktopEvents = nullptr;
};
