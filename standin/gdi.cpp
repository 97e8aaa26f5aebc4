// Drawing objects and device contexts, recorded rather than drawn: every call lands in the
// call log, and each object is tracked until it is deleted or handed to the system.
#include <cwchar>

#include "standin/state.h"

namespace standin::detail {
namespace {

HGDIOBJ newObject(Desktop& d, GdiKind kind) {
  const std::uintptr_t value = newHandle();
  d.gdiObjects[value] = GdiObject{kind, false, false, false};
  return asHandle<HGDIOBJ>(value);
}

DeviceContext* findDc(Desktop& d, HDC dc) {
  auto found = d.deviceContexts.find(handleValue(dc));
  return found == d.deviceContexts.end() ? nullptr : &found->second;
}

// A new device context holds the system's default pen, brush and font; a memory one also
// holds a default 1 by 1 bitmap.
HDC newDc(Desktop& d, bool memory) {
  const std::uintptr_t value = newHandle();
  DeviceContext& dc = d.deviceContexts[value];
  dc.memory = memory;
  dc.selected[0] = asHandle<HGDIOBJ>(kDefaultPen);
  dc.selected[1] = asHandle<HGDIOBJ>(kDefaultBrush);
  dc.selected[2] = asHandle<HGDIOBJ>(kDefaultFont);
  dc.selected[3] = memory ? asHandle<HGDIOBJ>(kDefaultBitmap) : nullptr;
  return asHandle<HDC>(value);
}

int slotOf(GdiKind kind) {
  switch (kind) {
    case GdiKind::Pen:
      return 0;
    case GdiKind::Brush:
      return 1;
    case GdiKind::Font:
      return 2;
    case GdiKind::Bitmap:
      return 3;
    case GdiKind::Region:
      break;
  }
  return -1;
}

// True while the object is selected into any device context.
bool selectedAnywhere(const Desktop& d, HGDIOBJ object) {
  for (const auto& [value, dc] : d.deviceContexts) {
    for (HGDIOBJ selected : dc.selected) {
      if (selected == object) return true;
    }
  }
  return false;
}

// What a drawing call drew into: the context's kind and what it held selected at the time.
standin::DcSnapshot snapshot(Desktop& d, HDC dc) {
  standin::DcSnapshot taken;
  if (const DeviceContext* context = findDc(d, dc)) {
    taken.memory = context->memory;
    taken.pen = standin::handleId(context->selected[0]);
    taken.brush = standin::handleId(context->selected[1]);
    taken.font = standin::handleId(context->selected[2]);
    taken.bitmap = standin::handleId(context->selected[3]);
    taken.bkMode = context->bkMode;
    taken.textColor = context->textColor;
  }
  return taken;
}

void recordDrawing(Desktop& d, std::string name, HDC dc, std::vector<std::int64_t> args,
                   std::wstring text = {}) {
  recordCall(d, std::move(name), std::move(args), std::move(text));
  d.calls.back().dc = snapshot(d, dc);
}

// Notes the handle the call just logged returned, and passes it on.
template <typename Handle>
Handle recordResult(Desktop& d, Handle handle) {
  d.calls.back().result = standin::handleId(handle);
  return handle;
}

std::vector<std::int64_t> rectArgs(const RECT* rect) {
  if (rect == nullptr) {
    return {0, 0, 0, 0};
  }
  return {rect->left, rect->top, rect->right, rect->bottom};
}

}  // namespace

void resetGdi(Desktop& d) {
  d.gdiObjects.clear();
  d.deviceContexts.clear();
  d.deleteCounts.clear();
  d.gdiObjects[kNullPen] = GdiObject{GdiKind::Pen, true, false, false};
  d.gdiObjects[kDefaultPen] = GdiObject{GdiKind::Pen, true, false, false};
  d.gdiObjects[kDefaultBrush] = GdiObject{GdiKind::Brush, true, false, false};
  d.gdiObjects[kDefaultFont] = GdiObject{GdiKind::Font, true, false, false};
  d.gdiObjects[kDefaultBitmap] = GdiObject{GdiKind::Bitmap, true, false, false};
}

}  // namespace standin::detail

using namespace standin::detail;
using standin::handleId;

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "CreateFontW",
             {height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
              outPrecision, clipPrecision, quality, pitchAndFamily},
             faceName != nullptr ? faceName : L"");
  if (d.faults.createFont) {
    return nullptr;
  }
  return static_cast<HFONT>(recordResult(d, newObject(d, GdiKind::Font)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "CreateSolidBrush", {color});
  return static_cast<HBRUSH>(recordResult(d, newObject(d, GdiKind::Brush)));
}

BOOL DeleteObject(HGDIOBJ object) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "DeleteObject", {handleId(object)});
  // Every attempt counts, so a second delete of the same object shows.
  ++d.deleteCounts[handleValue(object)];
  auto found = d.gdiObjects.find(handleValue(object));
  if (found == d.gdiObjects.end()) {
    return FALSE;
  }
  GdiObject& target = found->second;
  // An object still selected into a device context cannot be deleted: it stays, and leaks
  // unless it is deleted again once deselected.
  if (target.stock || target.deleted || target.systemOwned || selectedAnywhere(d, object)) {
    return FALSE;
  }
  target.deleted = true;
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "GetStockObject", {index});
  // The null pen is the one stock object the host asks for.
  return recordResult(d, index == NULL_PEN ? asHandle<HGDIOBJ>(kNullPen) : nullptr);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "SelectObject", {handleId(dc), handleId(object)});
  DeviceContext* context = findDc(d, dc);
  auto found = d.gdiObjects.find(handleValue(object));
  if (context == nullptr || found == d.gdiObjects.end() || found->second.deleted) {
    return nullptr;
  }
  const int slot = slotOf(found->second.kind);
  // Regions are not selected here, and only a memory context can hold a bitmap.
  if (slot < 0 || (found->second.kind == GdiKind::Bitmap && !context->memory)) {
    return nullptr;
  }
  const auto index = static_cast<std::size_t>(slot);
  HGDIOBJ previous = context->selected[index];
  context->selected[index] = object;
  return previous;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  auto [d, lock] = lockedDesktop();
  recordDrawing(d, "Ellipse", dc, {handleId(dc), left, top, right, bottom});
  return findDc(d, dc) != nullptr ? TRUE : FALSE;
}

int SetBkMode(HDC dc, int mode) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "SetBkMode", {handleId(dc), mode});
  DeviceContext* context = findDc(d, dc);
  if (context == nullptr) {
    return 0;
  }
  const int previous = context->bkMode;
  context->bkMode = mode;
  return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "SetTextColor", {handleId(dc), color});
  DeviceContext* context = findDc(d, dc);
  if (context == nullptr) {
    return 0xFFFFFFFFu;  // the invalid colour
  }
  const COLORREF previous = context->textColor;
  context->textColor = color;
  return previous;
}

HDC CreateCompatibleDC(HDC dc) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "CreateCompatibleDC", {handleId(dc)});
  return recordResult(d, newDc(d, true));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "CreateCompatibleBitmap", {handleId(dc), width, height});
  if (findDc(d, dc) == nullptr) {
    return nullptr;
  }
  return static_cast<HBITMAP>(recordResult(d, newObject(d, GdiKind::Bitmap)));
}

BOOL DeleteDC(HDC dc) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "DeleteDC", {handleId(dc)});
  DeviceContext* context = findDc(d, dc);
  // A window's context is given back by EndPaint, not deleted.
  if (context == nullptr || !context->memory) {
    return FALSE;
  }
  d.deviceContexts.erase(handleValue(dc));
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
  auto [d, lock] = lockedDesktop();
  recordDrawing(d, "BitBlt", dest,
                {handleId(dest), x, y, width, height, handleId(source), sourceX, sourceY, rop});
  return findDc(d, dest) != nullptr && findDc(d, source) != nullptr ? TRUE : FALSE;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "CreateRoundRectRgn", {left, top, right, bottom, ellipseWidth, ellipseHeight});
  if (d.faults.createRegion) {
    return nullptr;
  }
  return static_cast<HRGN>(recordResult(d, newObject(d, GdiKind::Region)));
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  auto [d, lock] = lockedDesktop();
  recordCall(d, "BeginPaint", {handleId(window)});
  Window* target = liveWindow(d, window);
  if (target == nullptr || paint == nullptr) {
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  // A failed BeginPaint validates nothing: the window still needs painting.
  if (d.faults.beginPaint) {
    return nullptr;
  }
  target->needsPaint = false;
  const RECT& outer = target->record.rect;
  paint->hdc = recordResult(d, newDc(d, false));
  paint->rcPaint = RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top};
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  auto [d, lock] = lockedDesktop();
  HDC dc = paint != nullptr ? paint->hdc : nullptr;
  recordCall(d, "EndPaint", {handleId(window), handleId(dc)});
  DeviceContext* context = findDc(d, dc);
  if (context != nullptr && !context->memory) {
    d.deviceContexts.erase(handleValue(dc));
  }
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto [d, lock] = lockedDesktop();
  std::vector<std::int64_t> args{handleId(dc)};
  for (std::int64_t edge : rectArgs(rect)) {
    args.push_back(edge);
  }
  args.push_back(handleId(brush));
  recordDrawing(d, "FillRect", dc, std::move(args));
  return findDc(d, dc) != nullptr && rect != nullptr ? 1 : 0;
}

int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
  auto [d, lock] = lockedDesktop();
  std::wstring drawn;
  if (text != nullptr) {
    drawn = length < 0 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(length));
  }
  std::vector<std::int64_t> args{handleId(dc), length};
  for (std::int64_t edge : rectArgs(rect)) {
    args.push_back(edge);
  }
  args.push_back(format);
  recordDrawing(d, "DrawTextW", dc, std::move(args), std::move(drawn));
  if (findDc(d, dc) == nullptr || rect == nullptr) {
    return 0;
  }
  // Nothing is measured: a single line is reported as filling the rectangle's height.
  return rect->bottom - rect->top;
}
