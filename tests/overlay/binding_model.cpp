#include "binding_model.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>

#include "channel/host_messages.h"
#include "decode/state_message.h"
#include "overlay/desktop_events.h"
#include "overlay/overlay_window.h"
#include "overlay/position_store.h"
#include "overlay/rules/indicator_geometry.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"
#include "standin/desktop.h"

namespace binding_model {
namespace {

// ---- The desktop the events act on --------------------------------------------------------

constexpr wchar_t kChromePath[] = L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
constexpr wchar_t kOtherPath[] = L"C:\\Windows\\System32\\notepad.exe";
constexpr WPARAM kChannelKey = 0x5EED0C0FFEEu;

// Where browser windows are moved or reopened: ordinary, too small for the pill, reaching off
// the screen, filling it.
constexpr RECT kRects[8] = {{100, 50, 900, 650},    {300, 200, 1100, 800},   {100, 100, 200, 150},
                            {-400, -100, 500, 600}, {1500, 800, 2500, 1500}, {0, 0, 1920, 1080},
                            {200, 100, 1000, 700},  {700, 300, 800, 340}};
constexpr RECT kOtherRect{0, 0, 400, 300};

// The monitors the desktop can have, the primary one first: one monitor at 100 %, 150 % or
// 200 % with or without a task bar, a second one of another scale to the right, below or to the
// left (negative coordinates), a smaller screen that the browser rectangles above reach past.
struct Layout {
  const char* name;
  std::vector<standin::MonitorSpec> monitors;
};
const Layout kLayouts[8] = {
    {"one 1920x1080 monitor at 96 DPI", {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96}}},
    {"one 1920x1080 monitor at 144 DPI, task bar below",
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 144}}},
    {"96 DPI, and a 144 DPI monitor to the right",
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96},
      {{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, 144}}},
    {"144 DPI, and a 192 DPI monitor to the left, above and below it",
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144},
      {{-2560, -200, 0, 1240}, {-2560, -200, 0, 1240}, 192}}},
    {"one 1280x800 monitor at 120 DPI", {{{0, 0, 1280, 800}, {0, 0, 1280, 760}, 120}}},
    {"96 DPI, and a 120 DPI monitor below",
     {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 96},
      {{0, 1080, 1920, 2160}, {0, 1080, 1920, 2120}, 120}}},
    {"one 1920x1080 monitor at 192 DPI, task bar on the left",
     {{{0, 0, 1920, 1080}, {80, 0, 1920, 1080}, 192}}},
    {"2560x1440 and 1920x1080 to the right, both at 96 DPI",
     {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, 96},
      {{2560, 0, 4480, 1080}, {2560, 0, 4480, 1080}, 96}}},
};

// Where the pill is dropped: inside, near and across the browser windows' edges, off screen.
constexpr POINT kDrops[16] = {{850, 300},  {20, 10},   {-50, 2000},   {1900, 1070},
                              {400, 400},  {758, 138}, {5000, -3000}, {1000, 640},
                              {0, 0},      {150, 60},  {880, 630},    {-300, -300},
                              {1200, 500}, {600, 100}, {2500, 1500},  {1800, 20}};

enum SlotIndex { kBrowserA = 0, kBrowserB = 1, kOtherProgram = 2, kSlots = 3 };
constexpr const char* kSlotNames[kSlots] = {"browser A", "browser B", "the other program"};

struct Slot {
  HWND handle = nullptr;
  bool browser = false;
  bool open = false;
  bool minimised = false;
  RECT rect{};  // where it is, or, minimised, where it is restored to
  bool rectReadable = true;
  bool thickFrame = false;  // sizable: its rectangle holds invisible resize borders
};

struct Rect64 {
  std::int64_t left, top, right, bottom;
};

struct Point64 {
  std::int64_t x, y;
  bool operator==(const Point64&) const = default;
};

Rect64 rect64(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

std::int64_t shared(const Rect64& a, const Rect64& b) {
  const std::int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const std::int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

bool holds(const Rect64& r, Point64 p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// What placement learns of the screen a browser window is on.
struct ScreenOf {
  Rect64 frame;  // the visible frame within the work area, or the work area
  Rect64 work;
  UINT dpi;
};

// The monitors as Windows keeps them.
struct Screens {
  std::vector<standin::MonitorSpec> monitors = kLayouts[0].monitors;

  // The monitor with the largest share of `r`; with none, the nearest.
  const standin::MonitorSpec& of(const Rect64& r) const {
    const standin::MonitorSpec* best = nullptr;
    std::int64_t bestArea = 0;
    for (const auto& monitor : monitors) {
      const std::int64_t area = shared(r, rect64(monitor.rect));
      if (area > bestArea) {
        bestArea = area;
        best = &monitor;
      }
    }
    if (best != nullptr) return *best;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const auto& monitor : monitors) {
      const Rect64 m = rect64(monitor.rect);
      const std::int64_t dx =
          std::max<std::int64_t>({0, m.left - r.right + 1, r.left - m.right + 1});
      const std::int64_t dy =
          std::max<std::int64_t>({0, m.top - r.bottom + 1, r.top - m.bottom + 1});
      if (dx * dx + dy * dy < bestDistance) {
        bestDistance = dx * dx + dy * dy;
        best = &monitor;
      }
    }
    return *best;
  }

  ScreenOf primary() const {
    const Rect64 work = rect64(monitors.front().work);
    return {work, work, monitors.front().dpi};
  }

  // Whether the point lies in the work area of the monitor it is on.
  bool inWorkArea(Point64 p) const {
    for (const auto& monitor : monitors) {
      if (holds(rect64(monitor.rect), p)) return holds(rect64(monitor.work), p);
    }
    return false;
  }
};

// A popup of a browser window: a window of its own that the browser window owns, and that
// goes when its owner goes.
struct Popup {
  HWND handle = nullptr;
  bool open = false;
};

// What the user sees: which windows there are, which is in front, where they are, on which
// monitors.
struct World {
  Slot slots[kSlots];
  Popup popups[2];  // of browser A and browser B
  HWND foreground = nullptr;
  Screens screens;

  const Slot* find(HWND window) const {
    for (const Slot& slot : slots) {
      if (slot.open && slot.handle == window) return &slot;
    }
    return nullptr;
  }
  bool exists(HWND window) const { return window != nullptr && find(window) != nullptr; }
  // The browser slot whose popup `window` is, while it is open, or -1.
  int popupOwner(HWND window) const {
    for (int i = 0; i < 2; ++i) {
      if (popups[i].open && popups[i].handle == window) return i;
    }
    return -1;
  }
  // The browser window whose popup is in front, or null.
  HWND popupOwnerInFront() const {
    const int owner = popupOwner(foreground);
    return owner < 0 ? nullptr : slots[owner].handle;
  }
  // A browser window in front that is on screen, or null. A popup of a browser window in front
  // is that browser window in front.
  HWND browserInFront() const {
    const HWND owner = popupOwnerInFront();
    const Slot* slot = find(owner != nullptr ? owner : foreground);
    return slot != nullptr && slot->browser && !slot->minimised ? slot->handle : nullptr;
  }
  // The screen of a browser window as the host can read it: the part of its visible frame on
  // the work area of its monitor, at that monitor's DPI; the primary monitor's work area and DPI
  // when its rectangle cannot be read or the window is gone.
  ScreenOf screenOf(HWND window) const {
    const Slot* slot = find(window);
    if (slot == nullptr || !slot->rectReadable) return screens.primary();
    const standin::MonitorSpec& monitor = screens.of(rect64(slot->rect));
    // A minimised window is reported where Windows parks it, off every screen.
    Rect64 frame =
        slot->minimised ? Rect64{-32000, -32000, -32000 + 160, -32000 + 28} : rect64(slot->rect);
    if (slot->thickFrame) {
      const std::int64_t border = MulDiv(7, static_cast<int>(monitor.dpi), 96);
      frame.left += border;
      frame.right -= border;
      frame.bottom -= border;
    }
    const Rect64 work = rect64(monitor.work);
    const Rect64 onScreen{std::max(frame.left, work.left), std::max(frame.top, work.top),
                          std::min(frame.right, work.right), std::min(frame.bottom, work.bottom)};
    const bool meet = onScreen.left < onScreen.right && onScreen.top < onScreen.bottom;
    return {meet ? onScreen : work, work, monitor.dpi};
  }
};

// ---- The model of the rules ------------------------------------------------------------------

enum class Binding { Idle, Armed, Bound, Lost };
constexpr const char* kBindingNames[] = {"idle", "armed", "bound", "lost"};

// The indicator's size and distances at 96 DPI are the product's (kIndicatorWidth96 and the others,
// overlay/rules/indicator_geometry.h), so that a figure changes in one place; the model scales and
// places with them by its own arithmetic, not the product's.
std::int64_t scaled(int at96, UINT dpi) { return MulDiv(at96, static_cast<int>(dpi), 96); }

struct Model {
  Binding binding = Binding::Idle;
  HWND candidate = nullptr;
  HWND bound = nullptr;
  bool recording = false;
  bool tabActive = false;
  bool windowFocused = false;
  bool shown = false;
  Point64 corner{0, 0};  // the window is created at the origin
  UINT dpi = 96;         // what the pill is made for: start-up makes it for the system DPI
  UINT windowDpi = 96;   // what the system last told the window: the primary monitor's at first
  std::optional<Point64> saved;
  bool placedOnScreen = false;  // the last event showed, clamped or kept the pill on a screen
  // The desktop's events are subscribed to: from an update reporting a recording to one that
  // stops it, or the channel's end.
  bool subscribed = false;

  Point64 size() const { return {scaled(kIndicatorWidth96, dpi), scaled(kIndicatorHeight96, dpi)}; }
  Rect64 rect() const { return {corner.x, corner.y, corner.x + size().x, corner.y + size().y}; }
};

// One coordinate kept `margin` inside [low, far) for a pill of `size`; the near edge wins when
// there is no room.
std::int64_t keepInside(std::int64_t value, std::int64_t low, std::int64_t far, std::int64_t size,
                        std::int64_t margin) {
  return std::max(std::min(value, far - size - margin), low + margin);
}

Point64 keepInside(Point64 p, const Rect64& r, Point64 size, std::int64_t margin) {
  return {keepInside(p.x, r.left, r.right, size.x, margin),
          keepInside(p.y, r.top, r.bottom, size.y, margin)};
}

// Inside the frame and then inside the work area, so that a frame too small for the pill never
// takes it off the screen.
Point64 keepOnScreen(Point64 p, const ScreenOf& screen, Point64 size) {
  const std::int64_t margin = scaled(kEdgeMargin, screen.dpi);
  return keepInside(keepInside(p, screen.frame, size, margin), screen.work, size, margin);
}

// Whether a pill of `size` at `p` would share at least one pixel with `r`.
bool overlaps(Point64 p, Point64 size, const Rect64& r) {
  return r.left < r.right && r.top < r.bottom && p.x < r.right && r.left < p.x + size.x &&
         p.y < r.bottom && r.top < p.y + size.y;
}

class Rules {
 public:
  Rules(Model& model, const World& world, Coverage& coverage)
      : m_(model), world_(world), coverage_(coverage) {}

  bool hide() {
    if (m_.binding == Binding::Idle || m_.binding == Binding::Armed) {
      const HWND front = world_.browserInFront();
      m_.candidate = front;
      m_.binding = front != nullptr ? Binding::Armed : Binding::Idle;
      if (front != nullptr && world_.popupOwnerInFront() == front) ++coverage_.armedFromPopup;
    }
    setFlags(false, false, false);
    return evaluate();
  }

  bool update(bool recording, bool tabActive, bool windowFocused) {
    if (!recording) {
      if (m_.binding == Binding::Lost) ++coverage_.lostReleased;
      m_.binding = Binding::Idle;
    }
    setFlags(recording, tabActive, windowFocused);
    m_.subscribed = recording;
    return evaluate();
  }

  void invalidOrClosed() {
    setFlags(false, false, false);
    m_.shown = false;
  }

  void tick() { evaluate(); }

  // The desktop's events, as the subscriptions held while a recording is reported deliver them
  // in order: a new front runs the placement, the bound window's minimise start fails the window
  // test while all three flags are true, and the bound or the armed window destroyed runs the
  // placement; nothing else matters.
  void pumped(const std::vector<standin::WinEventRecord>& events) {
    for (const standin::WinEventRecord& e : events) {
      if (e.objectId != OBJID_WINDOW || e.childId != CHILDID_SELF || e.window == nullptr) continue;
      if (e.event == EVENT_SYSTEM_FOREGROUND) {
        evaluate();
      } else if (e.event == EVENT_SYSTEM_MINIMIZESTART) {
        if (m_.binding == Binding::Bound && e.window == m_.bound && m_.recording && m_.tabActive &&
            m_.windowFocused) {
          m_.windowFocused = false;
          m_.shown = false;
        }
      } else if (e.event == EVENT_OBJECT_DESTROY) {
        if ((m_.binding == Binding::Bound && e.window == m_.bound) ||
            (m_.binding == Binding::Armed && e.window == m_.candidate)) {
          evaluate();
        }
      }
    }
  }

  // The shown pill dragged with the mouse by `by`, the pointer ending at `pointer`: the system
  // looks at its monitor as it moves, and once more as the button comes up.
  void dragged(Point64 by, Point64 pointer) {
    m_.corner = {m_.corner.x + by.x, m_.corner.y + by.y};
    const UINT before = m_.dpi;
    systemLooksAtMonitor(pointer);
    systemLooksAtMonitor(pointer);
    if (m_.dpi != before) ++coverage_.draggedAcrossDpi;
    dropped();
  }

  // The hidden pill moved to `at`, then the end of a move loop.
  void moved(Point64 at) {
    m_.corner = at;
    systemLooksAtMonitor(std::nullopt);
    dropped();
  }

  // The monitors changed: the system tells the window of its new DPI, then of the display and
  // the work areas; a shown pill that is no longer wholly on them goes back onto the bound
  // window's monitor.
  void monitorsChanged() {
    systemLooksAtMonitor(std::nullopt);
    if (!m_.shown) return;
    const Rect64 r = m_.rect();
    const bool onScreen = world_.screens.inWorkArea({r.left, r.top}) &&
                          world_.screens.inWorkArea({r.right - 1, r.top}) &&
                          world_.screens.inWorkArea({r.left, r.bottom - 1}) &&
                          world_.screens.inWorkArea({r.right - 1, r.bottom - 1});
    if (onScreen) return;
    const ScreenOf screen = world_.screenOf(m_.bound);
    m_.dpi = screen.dpi;
    m_.corner = keepInside(m_.corner, screen.work, m_.size(), scaled(kEdgeMargin, screen.dpi));
    systemLooksAtMonitor(std::nullopt);
    m_.placedOnScreen = true;
    ++coverage_.keptOnScreen;
  }

 private:
  void setFlags(bool recording, bool tabActive, bool windowFocused) {
    m_.recording = recording;
    m_.tabActive = tabActive;
    m_.windowFocused = windowFocused;
  }

  // After the pill's window moved: when the monitor with the largest share of it has another
  // DPI than the window, the system tells the window, and the pill takes the size for it unless
  // it is made for it already: keeping its corner, or, in the move loop, keeping the pointer over
  // the same point of it.
  void systemLooksAtMonitor(std::optional<Point64> pointer) {
    const UINT monitorDpi = world_.screens.of(m_.rect()).dpi;
    if (monitorDpi == m_.windowDpi) return;
    m_.windowDpi = monitorDpi;
    if (monitorDpi == m_.dpi) return;
    const Point64 before = m_.size();
    m_.dpi = monitorDpi;
    if (pointer) {
      const Point64 after = m_.size();
      m_.corner = {pointer->x - MulDiv(static_cast<int>(pointer->x - m_.corner.x),
                                       static_cast<int>(after.x), static_cast<int>(before.x)),
                   pointer->y - MulDiv(static_cast<int>(pointer->y - m_.corner.y),
                                       static_cast<int>(after.y), static_cast<int>(before.y))};
    }
  }

  // The end of a move loop: while bound or lost with the bound window in front, the pill is
  // kept inside that window, at the size for its monitor. Every drop is remembered.
  void dropped() {
    if (m_.binding == Binding::Bound || m_.binding == Binding::Lost) {
      const HWND front = world_.browserInFront();
      if (front != nullptr && front == m_.bound) {
        const ScreenOf screen = world_.screenOf(front);
        m_.dpi = screen.dpi;
        m_.corner = keepOnScreen(m_.corner, screen, m_.size());
        systemLooksAtMonitor(std::nullopt);
        m_.placedOnScreen = true;
        ++coverage_.clampedDrops;
      }
    }
    m_.saved = m_.corner;
  }

  // The placement run after every state message and on every tick of timer 1.
  bool evaluate() {
    if (m_.binding == Binding::Bound && !world_.exists(m_.bound)) m_.binding = Binding::Lost;
    if (!m_.recording || !m_.tabActive || !m_.windowFocused) {
      m_.shown = false;
      return false;
    }
    const HWND front = world_.browserInFront();
    bool ours = false;
    if (front != nullptr) {
      if (m_.binding == Binding::Armed && front == m_.candidate) {
        m_.binding = Binding::Bound;
        m_.bound = front;
        ours = true;
      } else if (m_.binding == Binding::Bound) {
        ours = front == m_.bound;
      }
    }
    if (!ours) {
      m_.windowFocused = false;
      m_.shown = false;
      return false;
    }
    if (!m_.shown) {
      const ScreenOf screen = world_.screenOf(front);
      m_.dpi = screen.dpi;
      const Point64 size = m_.size();
      const bool atSaved = m_.saved.has_value() && overlaps(*m_.saved, size, screen.frame);
      const Point64 byDefault{screen.frame.right - size.x - scaled(kDefaultRightInset, screen.dpi),
                              screen.frame.top + scaled(kDefaultTopInset, screen.dpi)};
      m_.corner = keepOnScreen(atSaved ? *m_.saved : byDefault, screen, size);
      systemLooksAtMonitor(std::nullopt);
      m_.shown = true;
      m_.placedOnScreen = true;
      ++coverage_.shows;
      if (atSaved) ++coverage_.shownAtSaved;
      if (screen.dpi != 96) ++coverage_.shownScaled;
    }
    return true;
  }

  Model& m_;
  const World& world_;
  Coverage& coverage_;
};

// ---- The driver ------------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, Point64 p) {
  return out << '(' << p.x << ", " << p.y << ')';
}

std::string text(const std::optional<Point64>& p) {
  if (!p) return "none";
  std::ostringstream out;
  out << *p;
  return out.str();
}

class Driver {
 public:
  explicit Driver(Coverage& coverage) : coverage_(coverage) {}
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  ~Driver() {
    if (window_ != nullptr && IsWindow(window_)) destroyIndicatorWindow(state_);
  }

  // A fresh desktop with the pill's window, two browser windows and another program, browser A
  // in front. Returns what went wrong, if anything.
  std::string setUp() {
    standin::resetDesktop();
    state_.channelKey = kChannelKey;
    // The pill's window as start-up makes it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (!registerIndicatorClass(GetModuleHandleW(nullptr))) {
      return "the window class cannot be registered";
    }
    window_ = createIndicatorWindow(GetModuleHandleW(nullptr), state_, GetDpiForSystem());
    if (window_ == nullptr) return "the pill's window cannot be created";
    open(kBrowserA, kRects[0]);
    open(kBrowserB, kRects[6]);
    open(kOtherProgram, kOtherRect);
    standin::setForeground(world_.slots[kBrowserA].handle);
    world_.foreground = GetForegroundWindow();
    return compare(std::nullopt, std::nullopt);
  }

  bool ended() const { return ended_; }

  // Plays one event on the desktop and in the model; returns the differences after it.
  std::string apply(const Event& event) {
    const HWND frontBefore = GetForegroundWindow();
    Rules rules(model_, world_, coverage_);
    std::optional<LRESULT> reply;
    std::optional<LRESULT> expected;
    bool fromUser = false;  // the user or another program acted, not the host
    std::string problem;
    const unsigned arg = event.arg & 0x0Fu;
    model_.placedOnScreen = false;
    // Only a state message with the key answers whether the pill is shown.
    answersVisibility_ = event.kind == EventKind::Hide || event.kind == EventKind::Update;
    switch (event.kind) {
      case EventKind::Hide:
        reply = sendState({MessageKind::Hide, false, false, false}, kChannelKey);
        expected = rules.hide() ? 1 : 0;
        break;
      case EventKind::Update: {
        const bool recording = (arg & 1u) != 0;
        const bool tabActive = (arg & 2u) != 0;
        const bool windowFocused = (arg & 4u) != 0;
        reply = sendState({MessageKind::Update, recording, tabActive, windowFocused}, kChannelKey);
        expected = rules.update(recording, tabActive, windowFocused) ? 1 : 0;
        break;
      }
      case EventKind::Invalid:
        reply = SendMessageW(window_, WM_HOST_INVALID, kChannelKey, 0);
        expected = 0;
        rules.invalidOrClosed();
        break;
      case EventKind::Unkeyed: {
        const WPARAM key = (arg & 4u) != 0 ? 0 : kChannelKey ^ 1u;
        const UINT messages[3] = {WM_HOST_STATE, WM_HOST_INVALID, WM_HOST_CLOSED};
        const UINT message = messages[arg % 3];
        const StateMessage all{MessageKind::Update, true, true, true};
        reply =
            message == WM_HOST_STATE ? sendState(all, key) : SendMessageW(window_, message, key, 0);
        expected = 0;
        if (!IsWindow(window_)) problem += "a message without the key destroyed the window; ";
        break;
      }
      case EventKind::Tick:
        SendMessageW(window_, WM_TIMER, kPlacementTimerId, 0);
        rules.tick();
        break;
      case EventKind::OtherTimer: {
        const UINT_PTR ids[4] = {0, 2, 3, 150};
        SendMessageW(window_, WM_TIMER, ids[arg % 4], 0);
        break;
      }
      case EventKind::Front: {
        fromUser = true;
        if (arg % 4 == 3) {
          standin::setForeground(nullptr);
        } else if (const Slot& slot = world_.slots[arg % 4]; slot.open) {
          standin::setForeground(slot.handle);
        }
        break;
      }
      case EventKind::Minimise: {
        fromUser = true;
        Slot& slot = world_.slots[arg & 1u];
        if (slot.open) {
          standin::showWindow(slot.handle, (arg & 2u) != 0 ? SW_SHOWMINIMIZED : SW_MINIMIZE);
          slot.minimised = true;
        }
        break;
      }
      case EventKind::Restore: {
        fromUser = true;
        Slot& slot = world_.slots[arg & 1u];
        if (slot.open) {
          standin::showWindow(slot.handle, SW_RESTORE);
          slot.minimised = false;
        }
        break;
      }
      case EventKind::Close: {
        fromUser = true;
        const unsigned index = arg % 3;
        Slot& slot = world_.slots[index];
        if (slot.open) {
          standin::closeWindow(slot.handle);
          slot.open = false;
          // Its popup goes with it.
          if (index < 2) world_.popups[index].open = false;
        }
        break;
      }
      case EventKind::Popup: {
        fromUser = true;
        const unsigned index = arg & 1u;
        const unsigned action = (arg >> 1) & 3u;
        const Slot& owner = world_.slots[index];
        Popup& popup = world_.popups[index];
        if (action >= 2) {
          if (popup.open) {
            standin::closeWindow(popup.handle);
            popup.open = false;
          }
        } else if (!popup.open && owner.open && !owner.minimised) {
          // An extension's popup below the toolbar at the window's top right.
          const RECT& r = owner.rect;
          const RECT at{std::max(r.left, r.right - 400), r.top + 30, r.right - 20, r.top + 430};
          popup.handle = standin::addOwnedWindow(owner.handle, at, action == 0);
          popup.open = popup.handle != nullptr;
          if (!popup.open) problem += "the popup could not be opened; ";
          names_.emplace_back(popup.handle, std::string("the popup of ") + kSlotNames[index]);
        }
        break;
      }
      case EventKind::Reopen: {
        fromUser = true;
        const int index = static_cast<int>(arg % 3);
        if (!world_.slots[index].open) {
          open(index, kRects[(arg / 3) % 8]);
          standin::setForeground(world_.slots[index].handle);
        }
        break;
      }
      case EventKind::MoveBrowser: {
        fromUser = true;
        Slot& slot = world_.slots[arg & 1u];
        if (slot.open && !slot.minimised) {
          slot.rect = kRects[arg >> 1];
          standin::moveWindow(slot.handle, slot.rect);
        }
        break;
      }
      case EventKind::RectReadable: {
        fromUser = true;
        Slot& slot = world_.slots[arg & 1u];
        slot.rectReadable = (arg & 2u) != 0;
        standin::setRectReadable(slot.handle, slot.rectReadable);
        break;
      }
      case EventKind::DragEnd:
        problem += drop(kDrops[arg], rules);
        problem += compareRegistry();
        break;
      case EventKind::Monitors: {
        fromUser = true;
        const Layout& layout = kLayouts[arg % std::size(kLayouts)];
        world_.screens.monitors = layout.monitors;
        standin::setMonitors(layout.monitors);
        rules.monitorsChanged();
        break;
      }
      case EventKind::Pump: {
        const std::vector<standin::WinEventRecord> events = standin::pendingWinEvents();
        // Everything waiting, up to a marker posted after it: the events come first.
        constexpr UINT kMarker = WM_APP + 0x177;
        PostMessageW(window_, kMarker, 0, 0);
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kMarker) {
          DispatchMessageW(&msg);
        }
        rules.pumped(events);
        break;
      }
      case EventKind::Closed:
        reply = SendMessageW(window_, WM_HOST_CLOSED, kChannelKey, 0);
        expected = 0;
        rules.invalidOrClosed();
        model_.subscribed = false;
        if (IsWindow(window_)) problem += "WM_HOST_CLOSED left the window alive; ";
        ended_ = true;
        break;
    }

    const HWND frontAfter = GetForegroundWindow();
    if (fromUser) {
      world_.foreground = frontAfter;
    } else if (frontAfter != frontBefore) {
      problem += "the front passed from " + name(frontBefore) + " to " + name(frontAfter) + "; ";
    }
    coverage_.reached[static_cast<int>(model_.binding)] = true;
    if (model_.shown && world_.popupOwnerInFront() != nullptr) ++coverage_.shownOverPopup;
    return problem + compare(reply, expected);
  }

 private:
  void open(int index, RECT rect) {
    Slot& slot = world_.slots[index];
    slot.browser = index != kOtherProgram;
    // Browser B has a sizable frame, whose invisible borders placement must not count.
    slot.thickFrame = index == kBrowserB;
    slot.handle = standin::addWindow(slot.browser ? kChromePath : kOtherPath, rect,
                                     slot.thickFrame ? WS_THICKFRAME : 0);
    slot.open = true;
    slot.minimised = false;
    slot.rect = rect;
    slot.rectReadable = true;
    int opened = 0;
    for (const auto& entry : names_) opened += entry.second.rfind(kSlotNames[index], 0) == 0;
    names_.emplace_back(slot.handle, std::string(kSlotNames[index]) +
                                         (opened == 0 ? "" : " #" + std::to_string(opened + 1)));
  }

  LRESULT sendState(const StateMessage& message, WPARAM key) {
    return SendMessageW(window_, WM_HOST_STATE, key, reinterpret_cast<LPARAM>(&message));
  }

  // The user drops the pill at `at`: a shown pill is dragged with the mouse from its middle; a
  // hidden one cannot be grabbed, so it is moved and the move loop's end is sent.
  std::string drop(POINT at, Rules& rules) {
    if (model_.shown) {
      const Point64 size = model_.size();
      const POINT grip{static_cast<LONG>(model_.corner.x + size.x / 2),
                       static_cast<LONG>(model_.corner.y + size.y / 2)};
      standin::press(grip);
      if (!standin::inMoveLoop()) return "a press on the shown pill started no move loop; ";
      const Point64 by{at.x - model_.corner.x, at.y - model_.corner.y};
      const POINT release{static_cast<LONG>(grip.x + by.x), static_cast<LONG>(grip.y + by.y)};
      standin::dragTo(release);
      standin::release(release);
      rules.dragged(by, {release.x, release.y});
      ++coverage_.draggedShown;
    } else {
      SetWindowPos(window_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SendMessageW(window_, WM_EXITSIZEMOVE, 0, 0);
      rules.moved({at.x, at.y});
    }
    return {};
  }

  // Where the model says the pill was put on a screen, it is wholly inside one work area.
  std::string checkOnScreen(const RECT& indicator) const {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const HMONITOR monitor = MonitorFromRect(&indicator, MONITOR_DEFAULTTONULL);
    const RECT& work = info.rcWork;
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info) && indicator.left >= work.left &&
        indicator.top >= work.top && indicator.right <= work.right &&
        indicator.bottom <= work.bottom) {
      return {};
    }
    std::ostringstream out;
    out << "the pill at (" << indicator.left << ", " << indicator.top << ", " << indicator.right
        << ", " << indicator.bottom << ") is not wholly inside a work area; ";
    return out.str();
  }

  std::string compareRegistry() const {
    std::ostringstream out;
    for (const auto& [valueName, expected] :
         {std::pair{L"X", model_.saved->x}, std::pair{L"Y", model_.saved->y}}) {
      const auto value = standin::registryValue(kPositionKey, valueName);
      std::int32_t stored = 0;
      if (!value || value->type != REG_DWORD || value->data.size() != 4) {
        out << "no REG_DWORD " << (valueName[0] == L'X' ? 'X' : 'Y') << " stored; ";
        continue;
      }
      std::memcpy(&stored, value->data.data(), 4);
      if (stored != expected) {
        out << "stored " << (valueName[0] == L'X' ? 'X' : 'Y') << ": window " << stored
            << ", model " << expected << "; ";
      }
    }
    return out.str();
  }

  std::string name(HWND window) const {
    if (window == nullptr) return "none";
    if (window == window_) return "the pill";
    for (const auto& [handle, label] : names_) {
      if (handle != window) continue;
      const bool open = world_.exists(window) || world_.popupOwner(window) >= 0;
      return label + (open ? "" : " (closed)");
    }
    return "an unknown window";
  }

  // Every difference between the window, the record and the model, and every broken rule.
  std::string compare(std::optional<LRESULT> reply, std::optional<LRESULT> expected) const {
    std::ostringstream out;
    const auto differ = [&out](const char* what, const auto& window, const auto& model) {
      if (!(window == model)) out << what << ": window " << window << ", model " << model << "; ";
    };
    if (reply && expected) differ("reply", *reply, *expected);

    const bool pending = state_.candidatePending;
    const bool bound = state_.bound;
    const bool lost = state_.targetLost;
    if ((pending && bound) || (lost && !bound)) {
      out << "binding flags in no binding state (candidatePending " << pending << ", bound "
          << bound << ", targetLost " << lost << "); ";
    } else {
      const int windowState = bound ? (lost ? 3 : 2) : (pending ? 1 : 0);
      differ("binding state", kBindingNames[windowState],
             kBindingNames[static_cast<int>(model_.binding)]);
    }
    if (state_.candidateWindow != model_.candidate) {
      out << "candidate: window " << name(state_.candidateWindow) << ", model "
          << name(model_.candidate) << "; ";
    }
    if (state_.boundWindow != model_.bound) {
      out << "bound window: window " << name(state_.boundWindow) << ", model " << name(model_.bound)
          << "; ";
    }
    differ("recording", state_.recording, model_.recording);
    differ("targetTabActive", state_.targetTabActive, model_.tabActive);
    differ("targetWindowFocused", state_.targetWindowFocused, model_.windowFocused);
    differ("shown", state_.shown, model_.shown);
    differ("subscribed to the desktop's events", !standin::winEventHooks().empty(),
           model_.subscribed);

    const standin::WindowRecord record = standin::windowRecord(window_);
    differ("visible", record.visible, model_.shown);
    if (reply && answersVisibility_ && (*reply != 0) != record.visible) {
      out << "the reply says " << (*reply != 0 ? "shown" : "hidden") << " but the pill is "
          << (record.visible ? "visible" : "not visible") << "; ";
    }
    if (state_.shown && !(state_.recording && state_.targetTabActive &&
                          state_.targetWindowFocused && bound && !lost)) {
      out << "shown without all three flags and the bound state; ";
    }
    const Point64 at{record.rect.left, record.rect.top};
    differ("pill at", at, model_.corner);
    differ("pill size",
           Point64{record.rect.right - record.rect.left, record.rect.bottom - record.rect.top},
           model_.size());
    differ("DPI the pill is made for", state_.dpi, model_.dpi);
    if (model_.placedOnScreen) out << checkOnScreen(record.rect);
    const std::optional<Point64> saved =
        state_.hasSavedPosition ? std::optional<Point64>{{state_.savedX, state_.savedY}}
                                : std::nullopt;
    differ("remembered position", text(saved), text(model_.saved));
    if (model_.shown && record.visible) {
      const std::vector<HWND> order = standin::zOrder();
      if (!record.topmost || order.empty() || order.front() != window_) {
        out << "the shown pill is not on top of every window; ";
      }
    }
    if (GetForegroundWindow() == window_ && window_ != nullptr) out << "the pill is in front; ";
    return out.str();
  }

  Coverage& coverage_;
  OverlayState state_;
  DesktopEvents desktopEvents_{state_};
  HWND window_ = nullptr;
  World world_;
  Model model_;
  bool ended_ = false;
  bool answersVisibility_ = false;
  std::vector<std::pair<HWND, std::string>> names_;  // every window opened, for the report
};

// The events a random sequence is drawn from, with their weights; an update is all-true half
// the time, since that is the update that binds and shows.
struct Weighted {
  EventKind kind;
  int weight;
};
constexpr Weighted kWeights[] = {
    {EventKind::Hide, 40},         {EventKind::Update, 72},   {EventKind::Invalid, 12},
    {EventKind::Unkeyed, 12},      {EventKind::Tick, 56},     {EventKind::OtherTimer, 8},
    {EventKind::Front, 56},        {EventKind::Minimise, 16}, {EventKind::Restore, 16},
    {EventKind::Close, 12},        {EventKind::Reopen, 16},   {EventKind::MoveBrowser, 20},
    {EventKind::RectReadable, 12}, {EventKind::DragEnd, 32},  {EventKind::Closed, 1},
    {EventKind::Popup, 32},        {EventKind::Monitors, 16}, {EventKind::Pump, 48},
};

}  // namespace

std::vector<Event> eventsFromBytes(const std::uint8_t* data, std::size_t size) {
  std::vector<Event> events;
  events.reserve((size + 1) / 2);
  for (std::size_t i = 0; i < size; i += 2) {
    events.push_back({static_cast<EventKind>(data[i] % kEventKinds),
                      i + 1 < size ? data[i + 1] : std::uint8_t{0}});
  }
  return events;
}

std::vector<std::uint8_t> eventBytes(const std::vector<Event>& events) {
  std::vector<std::uint8_t> bytes;
  for (const Event& event : events) {
    bytes.push_back(static_cast<std::uint8_t>(event.kind));
    bytes.push_back(event.arg);
  }
  return bytes;
}

std::vector<Event> randomEvents(std::uint32_t seed, std::size_t count) {
  // mt19937 gives the same numbers everywhere; the distributions are drawn by hand because the
  // library's are not.
  std::mt19937 random(seed);
  int total = 0;
  for (const Weighted& w : kWeights) total += w.weight;
  std::vector<Event> events;
  for (std::size_t i = 0; i < count; ++i) {
    int pick = static_cast<int>(random() % static_cast<unsigned>(total));
    EventKind kind = kWeights[0].kind;
    for (const Weighted& w : kWeights) {
      if (pick < w.weight) {
        kind = w.kind;
        break;
      }
      pick -= w.weight;
    }
    auto arg = static_cast<std::uint8_t>(random() % 16u);
    if (kind == EventKind::Update && random() % 2u == 0) arg = 7;
    events.push_back({kind, arg});
  }
  return events;
}

std::string describe(const Event& event) {
  const unsigned arg = event.arg & 0x0Fu;
  const char* slots[] = {"browser A", "browser B", "the other program", "nothing"};
  std::ostringstream out;
  switch (event.kind) {
    case EventKind::Hide:
      out << "hide";
      break;
    case EventKind::Update:
      out << "update recording " << (arg & 1u) << " tabActive " << ((arg >> 1) & 1u)
          << " windowFocused " << ((arg >> 2) & 1u);
      break;
    case EventKind::Invalid:
      out << "invalid body";
      break;
    case EventKind::Unkeyed: {
      const char* messages[] = {"WM_HOST_STATE (update, all true)", "WM_HOST_INVALID",
                                "WM_HOST_CLOSED"};
      out << messages[arg % 3] << ((arg & 4u) != 0 ? " with wParam 0" : " with a wrong key");
      break;
    }
    case EventKind::Tick:
      out << "tick";
      break;
    case EventKind::OtherTimer: {
      const int ids[4] = {0, 2, 3, 150};
      out << "WM_TIMER id " << ids[arg % 4];
      break;
    }
    case EventKind::Front:
      out << slots[arg % 4] << " to the front";
      break;
    case EventKind::Minimise:
      out << "minimise " << slots[arg & 1u]
          << ((arg & 2u) != 0 ? " (SW_SHOWMINIMIZED, stays in front)" : " (SW_MINIMIZE)");
      break;
    case EventKind::Restore:
      out << "restore " << slots[arg & 1u];
      break;
    case EventKind::Close:
      out << "close " << slots[arg % 3];
      break;
    case EventKind::Reopen: {
      const RECT& r = kRects[(arg / 3) % 8];
      out << "reopen " << slots[arg % 3] << " if closed, at (" << r.left << ", " << r.top << ", "
          << r.right << ", " << r.bottom << "), in front";
      break;
    }
    case EventKind::MoveBrowser: {
      const RECT& r = kRects[arg >> 1];
      out << "move " << slots[arg & 1u] << " to (" << r.left << ", " << r.top << ", " << r.right
          << ", " << r.bottom << ")";
      break;
    }
    case EventKind::RectReadable:
      out << slots[arg & 1u] << "'s rectangle " << ((arg & 2u) != 0 ? "readable" : "unreadable");
      break;
    case EventKind::DragEnd:
      out << "drop the pill at (" << kDrops[arg].x << ", " << kDrops[arg].y << ")";
      break;
    case EventKind::Closed:
      out << "WM_HOST_CLOSED (channel ended)";
      break;
    case EventKind::Pump:
      out << "the UI thread retrieves its messages (the desktop's events)";
      break;
    case EventKind::Monitors:
      out << "the monitors change: " << kLayouts[arg % std::size(kLayouts)].name;
      break;
    case EventKind::Popup: {
      const unsigned action = (arg >> 1) & 3u;
      if (action >= 2) {
        out << "close " << slots[arg & 1u] << "'s popup";
      } else {
        out << slots[arg & 1u] << " opens a popup "
            << (action == 0 ? "that takes the front" : "without activation (a menu)")
            << ", unless one is open or the window is closed or minimised";
      }
      break;
    }
  }
  return out.str();
}

std::optional<Divergence> play(const std::vector<Event>& events, Coverage* coverage) {
  Coverage ignored;
  Driver driver(coverage != nullptr ? *coverage : ignored);
  if (std::string what = driver.setUp(); !what.empty()) return Divergence{0, "set-up: " + what};
  for (std::size_t step = 0; step < events.size() && !driver.ended(); ++step) {
    if (std::string what = driver.apply(events[step]); !what.empty()) {
      return Divergence{step, what};
    }
  }
  return std::nullopt;
}

std::vector<Event> shrink(const std::vector<Event>& events, const Divergence& divergence) {
  std::vector<Event> best(
      events.begin(),
      events.begin() + static_cast<std::ptrdiff_t>(std::min(divergence.step + 1, events.size())));
  for (std::size_t i = 0; i < best.size();) {
    std::vector<Event> trial = best;
    trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(i));
    if (const auto failed = play(trial)) {
      trial.resize(failed->step + 1);
      best = trial;
    } else {
      ++i;
    }
  }
  return best;
}

std::string failureReport(const std::vector<Event>& events, const Divergence& divergence) {
  std::ostringstream out;
  const auto list = [&out](const std::vector<Event>& sequence, std::size_t count) {
    for (std::size_t i = 0; i < count && i < sequence.size(); ++i) {
      out << "  " << std::setw(3) << i << "  " << describe(sequence[i]) << '\n';
    }
    out << "  as bytes:";
    const std::vector<Event> shown(
        sequence.begin(),
        sequence.begin() + static_cast<std::ptrdiff_t>(std::min(count, sequence.size())));
    for (const std::uint8_t byte : eventBytes(shown)) {
      out << ' ' << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(byte)
          << std::dec << std::setfill(' ');
    }
    out << '\n';
  };
  out << "window and model differ after event " << divergence.step << ": " << divergence.what
      << "\nthe failing prefix (" << divergence.step + 1 << " events):\n";
  list(events, divergence.step + 1);
  const std::vector<Event> shorter = shrink(events, divergence);
  if (const auto again = play(shorter); again && shorter.size() < divergence.step + 1) {
    out << "shrunk to " << shorter.size() << " events, differing after event " << again->step
        << ": " << again->what << '\n';
    list(shorter, shorter.size());
  }
  return out.str();
}

}  // namespace binding_model
