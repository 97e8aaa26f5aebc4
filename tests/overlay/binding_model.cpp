#include "binding_model.h"

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>

#include "decode/state_message.h"
#include "host/host_messages.h"
#include "overlay/indicator_window.h"
#include "overlay/overlay_state.h"
#include "overlay/position_store.h"
#include "platform/win32.h"
#include "standin/desktop.h"

namespace binding_model {
namespace {

// ---- The desktop the events act on --------------------------------------------------------

constexpr wchar_t kChromePath[] = L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
constexpr wchar_t kOtherPath[] = L"C:\\Windows\\System32\\notepad.exe";
constexpr WPARAM kChannelKey = 0x5EED0C0FFEEu;
constexpr std::int64_t kScreenWidth = 1920;  // the stand-in's primary screen
constexpr std::int64_t kScreenHeight = 1080;

// Where browser windows are moved or reopened: ordinary, too small for the pill, reaching off
// the screen, filling it.
constexpr RECT kRects[8] = {{100, 50, 900, 650},   {300, 200, 1100, 800}, {100, 100, 200, 150},
                            {-400, -100, 500, 600}, {1500, 800, 2500, 1500}, {0, 0, 1920, 1080},
                            {200, 100, 1000, 700},  {700, 300, 800, 340}};
constexpr RECT kOtherRect{0, 0, 400, 300};

// Where the pill is dropped: inside, near and across the browser windows' edges, off screen.
constexpr POINT kDrops[16] = {{850, 300}, {20, 10},     {-50, 2000},  {1900, 1070},
                              {400, 400}, {758, 138},   {5000, -3000}, {1000, 640},
                              {0, 0},     {150, 60},    {880, 630},   {-300, -300},
                              {1200, 500}, {600, 100},  {2500, 1500}, {1800, 20}};

enum SlotIndex { kBrowserA = 0, kBrowserB = 1, kOtherProgram = 2, kSlots = 3 };
constexpr const char* kSlotNames[kSlots] = {"browser A", "browser B", "the other program"};

struct Slot {
  HWND handle = nullptr;
  bool browser = false;
  bool open = false;
  bool minimised = false;
  RECT rect{};
  bool rectReadable = true;
};

struct Rect64 {
  std::int64_t left, top, right, bottom;
};

struct Point64 {
  std::int64_t x, y;
  bool operator==(const Point64&) const = default;
};

// A popup of a browser window: a window of its own that the browser window owns, and that
// goes when its owner goes.
struct Popup {
  HWND handle = nullptr;
  bool open = false;
};

// What the user sees: which windows there are, which is in front, where they are.
struct World {
  Slot slots[kSlots];
  Popup popups[2];  // of browser A and browser B
  HWND foreground = nullptr;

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
  // Its rectangle as the host can read it: the primary screen when it cannot.
  Rect64 rectOf(HWND window) const {
    const Slot* slot = find(window);
    if (slot == nullptr || !slot->rectReadable) return {0, 0, kScreenWidth, kScreenHeight};
    return {slot->rect.left, slot->rect.top, slot->rect.right, slot->rect.bottom};
  }
};

// ---- The model of the rules ------------------------------------------------------------------

enum class Binding { Idle, Armed, Bound, Lost };
constexpr const char* kBindingNames[] = {"idle", "armed", "bound", "lost"};

constexpr std::int64_t kPillWidth = 118;  // at 96 DPI
constexpr std::int64_t kPillHeight = 44;
constexpr std::int64_t kMargin = 8;
constexpr std::int64_t kRightInset = 24;
constexpr std::int64_t kTopInset = 88;

struct Model {
  Binding binding = Binding::Idle;
  HWND candidate = nullptr;
  HWND bound = nullptr;
  bool recording = false;
  bool tabActive = false;
  bool windowFocused = false;
  bool shown = false;
  Point64 pill{0, 0};  // the window is created at the origin
  std::optional<Point64> saved;
};

// One coordinate kept a margin inside [low, far) for a pill of `size`; the near edge wins when
// there is no room.
std::int64_t keepInside(std::int64_t value, std::int64_t low, std::int64_t far,
                        std::int64_t size) {
  return std::max(std::min(value, far - size - kMargin), low + kMargin);
}

Point64 keepInside(Point64 p, const Rect64& r) {
  return {keepInside(p.x, r.left, r.right, kPillWidth),
          keepInside(p.y, r.top, r.bottom, kPillHeight)};
}

// Whether a pill at `p` would share at least one pixel with `r`.
bool overlaps(Point64 p, const Rect64& r) {
  return r.left < r.right && r.top < r.bottom && p.x < r.right && r.left < p.x + kPillWidth &&
         p.y < r.bottom && r.top < p.y + kPillHeight;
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
    return evaluate();
  }

  void invalidOrClosed() {
    setFlags(false, false, false);
    m_.shown = false;
  }

  void tick() { evaluate(); }

  void dropped(Point64 at) {
    if (m_.binding == Binding::Bound || m_.binding == Binding::Lost) {
      const HWND front = world_.browserInFront();
      if (front != nullptr && front == m_.bound) {
        at = keepInside(at, world_.rectOf(front));
        ++coverage_.clampedDrops;
      }
    }
    m_.pill = at;
    m_.saved = at;
  }

 private:
  void setFlags(bool recording, bool tabActive, bool windowFocused) {
    m_.recording = recording;
    m_.tabActive = tabActive;
    m_.windowFocused = windowFocused;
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
      const Rect64 r = world_.rectOf(front);
      const bool atSaved = m_.saved.has_value() && overlaps(*m_.saved, r);
      m_.pill = keepInside(atSaved ? *m_.saved : Point64{r.right - kPillWidth - kRightInset,
                                                         r.top + kTopInset},
                           r);
      m_.shown = true;
      ++coverage_.shows;
      if (atSaved) ++coverage_.shownAtSaved;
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
    if (!registerIndicatorClass(GetModuleHandleW(nullptr))) {
      return "the window class cannot be registered";
    }
    window_ = createIndicatorWindow(GetModuleHandleW(nullptr), state_);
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
        reply = message == WM_HOST_STATE ? sendState(all, key)
                                         : SendMessageW(window_, message, key, 0);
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
        problem += drop(kDrops[arg]);
        rules.dropped({kDrops[arg].x, kDrops[arg].y});
        problem += compareRegistry();
        break;
      case EventKind::Closed:
        reply = SendMessageW(window_, WM_HOST_CLOSED, kChannelKey, 0);
        expected = 0;
        rules.invalidOrClosed();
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
    slot.handle = standin::addWindow(slot.browser ? kChromePath : kOtherPath, rect);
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
  std::string drop(POINT at) {
    if (model_.shown) {
      const POINT grip{static_cast<LONG>(model_.pill.x + kPillWidth / 2),
                       static_cast<LONG>(model_.pill.y + kPillHeight / 2)};
      standin::press(grip);
      if (!standin::inMoveLoop()) return "a press on the shown pill started no move loop; ";
      const POINT release{grip.x + (at.x - static_cast<LONG>(model_.pill.x)),
                          grip.y + (at.y - static_cast<LONG>(model_.pill.y))};
      standin::dragTo(release);
      standin::release(release);
      ++coverage_.draggedShown;
    } else {
      SetWindowPos(window_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SendMessageW(window_, WM_EXITSIZEMOVE, 0, 0);
    }
    return {};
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
      out << "bound window: window " << name(state_.boundWindow) << ", model "
          << name(model_.bound) << "; ";
    }
    differ("recording", state_.recording, model_.recording);
    differ("targetTabActive", state_.targetTabActive, model_.tabActive);
    differ("targetWindowFocused", state_.targetWindowFocused, model_.windowFocused);
    differ("shown", state_.shown, model_.shown);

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
    differ("pill at", at, model_.pill);
    differ("pill size", Point64{record.rect.right - record.rect.left,
                                record.rect.bottom - record.rect.top},
           (Point64{kPillWidth, kPillHeight}));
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
    {EventKind::Hide, 40},        {EventKind::Update, 72},     {EventKind::Invalid, 12},
    {EventKind::Unkeyed, 12},     {EventKind::Tick, 56},       {EventKind::OtherTimer, 8},
    {EventKind::Front, 56},       {EventKind::Minimise, 16},   {EventKind::Restore, 16},
    {EventKind::Close, 12},       {EventKind::Reopen, 16},     {EventKind::MoveBrowser, 20},
    {EventKind::RectReadable, 12}, {EventKind::DragEnd, 32},   {EventKind::Closed, 1},
    {EventKind::Popup, 32},
};

}  // namespace

std::vector<Event> eventsFromBytes(const std::uint8_t* data, std::size_t size) {
  std::vector<Event> events;
  events.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    events.push_back({static_cast<EventKind>((data[i] & 0x0Fu) % kEventKinds),
                      static_cast<std::uint8_t>(data[i] >> 4)});
  }
  return events;
}

std::uint8_t eventByte(const Event& event) {
  return static_cast<std::uint8_t>((event.arg & 0x0Fu) << 4 | static_cast<unsigned>(event.kind));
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
    case EventKind::Hide: out << "hide"; break;
    case EventKind::Update:
      out << "update recording " << (arg & 1u) << " tabActive " << ((arg >> 1) & 1u)
          << " windowFocused " << ((arg >> 2) & 1u);
      break;
    case EventKind::Invalid: out << "invalid body"; break;
    case EventKind::Unkeyed: {
      const char* messages[] = {"WM_HOST_STATE (update, all true)", "WM_HOST_INVALID",
                                "WM_HOST_CLOSED"};
      out << messages[arg % 3] << ((arg & 4u) != 0 ? " with wParam 0" : " with a wrong key");
      break;
    }
    case EventKind::Tick: out << "tick"; break;
    case EventKind::OtherTimer: {
      const int ids[4] = {0, 2, 3, 150};
      out << "WM_TIMER id " << ids[arg % 4];
      break;
    }
    case EventKind::Front: out << slots[arg % 4] << " to the front"; break;
    case EventKind::Minimise:
      out << "minimise " << slots[arg & 1u]
          << ((arg & 2u) != 0 ? " (SW_SHOWMINIMIZED, stays in front)" : " (SW_MINIMIZE)");
      break;
    case EventKind::Restore: out << "restore " << slots[arg & 1u]; break;
    case EventKind::Close: out << "close " << slots[arg % 3]; break;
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
    case EventKind::Closed: out << "WM_HOST_CLOSED (channel ended)"; break;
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
  std::vector<Event> best(events.begin(),
                          events.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(divergence.step + 1, events.size())));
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
    for (std::size_t i = 0; i < count && i < sequence.size(); ++i) {
      out << ' ' << std::hex << std::setw(2) << std::setfill('0')
          << static_cast<int>(eventByte(sequence[i])) << std::dec << std::setfill(' ');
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
