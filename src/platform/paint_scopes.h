// The scopes of one WM_PAINT: BeginPaint with its EndPaint, and a selection into a device context
// with its undoing. Declared in the order of creation, among the owners of the drawing objects
// (unique_handle.h), they end in the reverse order, as GDI wants: a selection is undone before
// the object it selected is deleted, the bitmap goes before its memory context, EndPaint last.
#pragma once

#include "platform/win32.h"

// Selects an object into a context and selects the previous one back. A null object
// selects nothing, so the context keeps what it has.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(object != nullptr ? SelectObject(dc, object) : nullptr) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// BeginPaint and EndPaint around one WM_PAINT.
class PaintScope {
 public:
  explicit PaintScope(HWND window) : window_(window), paint_{}, dc_(BeginPaint(window, &paint_)) {}
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  ~PaintScope() {
    if (dc_ != nullptr) EndPaint(window_, &paint_);
  }
  HDC dc() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_;
  HDC dc_;
};
