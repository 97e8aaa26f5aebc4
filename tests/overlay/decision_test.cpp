// The decision's table (overlay/rules/decision.h) on its own, the binding's transitions with it:
// each event from each kind of record, with the desktop's facts as plain records, checked for the
// record afterwards, the command, and which facts were asked for (not in which order: the order
// in which a rule asks its facts is no rule). Both builds run these.
#include "overlay/rules/decision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Made-up handles, used only as values to compare. The answers about them come from the Desk, so
// no real window is needed.
const HWND kA = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xA0));
const HWND kB = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xB0));

// The frame lies well inside the work area, so a place kept inside the frame and one kept inside
// the work area have different coordinates, and a mix-up of the two shows.
constexpr RECT kFrame{100, 50, 900, 650};
constexpr RECT kWork{0, 0, 1920, 1040};

// The desktop as the decision may ask about it.
struct Desk {
  // The defaults describe the ordinary case: A in front, still existing, at 96 DPI. A row that
  // writes {} gets that, and {kB} changes only the front. Rows fill the fields by position, so a
  // new field belongs at the end.
  HWND inFront = kA;
  bool boundExists = true;
  UINT dpi = 96;  // of the screen asked about
  // The indicator window: readable, and at a place within the work areas or not.
  bool indicatorReadable = true;
  // Answered as written here, not worked out from a rectangle, so a row can set it apart from the
  // other facts.
  bool onScreens = true;
};

// A shown indicator made for 96 DPI, half past the right edge of the work area.
constexpr RECT kIndicatorPastTheEdge{1850, 500, 1850 + kIndicatorWidth96, 500 + kIndicatorHeight96};

// Answers from a Desk, and notes each question.
class RecordedFacts final : public DesktopFacts {
 public:
  explicit RecordedFacts(const Desk& desk) : desk_(desk) {}
  // Like the other overrides, it notes the question before answering, so a fact that was asked for
  // and then ignored still counts.
  HWND browserInFront() override {
    note("front");
    return desk_.inFront;
  }
  bool boundWindowExists() override {
    note("exists");
    return desk_.boundExists;
  }
  BrowserScreen screenOf(HWND browser) override {
    // Every record's candidate or bound window is A: no other window's screen matters.
    note(browser == kA ? "screen" : "screen of another window");
    // The same frame and work area for any handle; only the DPI differs between rows. A question
    // about a window other than A shows up through the note instead.
    return BrowserScreen{kFrame, kWork, desk_.dpi};
  }
  bool indicatorRect(RECT& rect) override {
    note("indicator");
    // An unreadable indicator leaves the caller's rectangle untouched, so a rule that used it
    // without looking at the result would work on whatever was in it.
    if (desk_.indicatorReadable) rect = kIndicatorPastTheEdge;
    return desk_.indicatorReadable;
  }
  bool withinWorkAreas(const RECT& rect) override {
    // The rectangle asked about must be the one indicatorRect() gave. Another one gets a different
    // note, which no row expects.
    note(rect.left == kIndicatorPastTheEdge.left && rect.top == kIndicatorPastTheEdge.top
             ? "on screens"
             : "on screens of another rectangle");
    return desk_.onScreens;
  }
  // The questions asked, each as often as it was asked, in an order of their own.
  std::vector<std::string> asked() const {
    // Sorted as a copy, and duplicates are kept: a rule that asks the same fact twice fails its
    // row, while one that asks in another order does not.
    std::vector<std::string> sorted = asked_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  void note(const char* question) { asked_.emplace_back(question); }
  const Desk desk_;
  std::vector<std::string> asked_;
};

// The questions of a row, as the table writes them: words apart, those of two words joined by an
// underscore ("on_screens").
std::vector<std::string> questions(const char* row) {
  std::vector<std::string> words;
  std::istringstream in(row);
  for (std::string word; in >> word;) {
    // Done before the sort below. "on_screens" becomes "on screens", the text that note() stores,
    // and both lists are then sorted by the same characters.
    std::replace(word.begin(), word.end(), '_', ' ');
    words.push_back(word);
  }
  std::sort(words.begin(), words.end());
  return words;
}

using B = BindingState;
using A = IndicatorAction;
using K = IndicatorEventKind;

// TabInactive means recording and window focused but the tab not active: the case where only the
// tab keeps the indicator hidden.
enum class Flags { None, All, TabInactive };

// A record in `binding`, its candidate or bound window being A, made for 96 DPI.
struct Record {
  B binding = B::Idle;
  Flags flags = Flags::None;
  // Set by hand and not derived, so a row must give it only with Bound and Flags::All; any other
  // mix is a record the rules do not allow.
  bool shown = false;
  bool saved = false;  // remembered at (850, 300)
  // True while a change of DPI is already being followed, for the row in which the indicator's own
  // move reports a DPI again.
  bool rescaling = false;
};

// Builds the record straight from its fields, without running earlier events, so a row tests one
// transition and does not depend on others being right.
OverlayState make(const Record& r) {
  OverlayState state;
  // The indicator counts as made for 96 DPI, which is why a change to 96 must do nothing and one
  // to 144 must rescale.
  state.dpi = 96;
  switch (r.binding) {
    case B::Idle:
      break;
    case B::Armed:
      state.candidatePending = true;
      state.candidateWindow = kA;
      break;
    case B::Lost:
      // Lost is Bound with one flag more: it keeps the bound flag and the old handle, so the
      // fall-through fills in the rest.
      state.targetLost = true;
      [[fallthrough]];
    case B::Bound:
      state.bound = true;
      state.boundWindow = kA;
      break;
  }
  state.recording = r.flags != Flags::None;
  state.targetTabActive = r.flags == Flags::All;
  // Not the same condition as the tab above: with TabInactive this flag stays true, so a row can
  // see whether an event latched it off.
  state.targetWindowFocused = r.flags != Flags::None;
  state.shown = r.shown;
  state.rescaling = r.rescaling;
  if (r.saved) {
    state.hasSavedPosition = true;
    // Too far right for kFrame on purpose, so the row that shows at the remembered place must also
    // clamp it.
    state.savedX = 850;
    state.savedY = 300;
  }
  return state;
}

// Gives words for failure messages. The array is indexed by the enum's value and must keep the
// order of BindingState. EXPECT_EQ compares the results as pointers, so both sides of a check have
// to come from this function.
const char* name(B binding) {
  constexpr const char* names[] = {"idle", "armed", "bound", "lost"};
  return names[static_cast<int>(binding)];
}

// The three flags are filled by position after the kind, in the order in which the update message
// is tested: recording, tab active, window focused.
IndicatorEvent update(bool recording, bool tabActive, bool windowFocused) {
  return IndicatorEvent{K::Update, recording, tabActive, windowFocused};
}
// For the events that name a window: a new front, a minimise, a destruction. The window is part of
// the event, while what the desktop then looks like comes from the Desk, so a row sets both.
IndicatorEvent desktop(IndicatorEventKind kind, HWND window) {
  IndicatorEvent event{kind};
  event.window = window;
  return event;
}
// The point is the indicator's top left corner as the drag left it, before any clamping.
IndicatorEvent dropAt(LONG x, LONG y) {
  IndicatorEvent event{K::Drop};
  event.dropped = POINT{x, y};
  return event;
}
// Without a suggested place the decision has to read the indicator's own rectangle and keep its
// corner: the hidden row asks for it and expects (1850, 500). With a suggestion, (1900, 300) is
// taken as it is and nothing is asked.
IndicatorEvent dpiChanged(UINT dpi, std::optional<POINT> suggested = std::nullopt) {
  IndicatorEvent event{K::DpiChanged};
  event.dpi = dpi;
  event.suggested = suggested;
  return event;
}

// What one event must leave behind: the record's binding and flags first, then the command, then
// the facts asked for. The place and the DPI are compared only where the loop below says so;
// elsewhere a row leaves them {} and 0.
struct Expected {
  B binding;
  bool recording;
  bool tabActive;
  bool windowFocused;
  bool shown;
  A action;
  POINT place;  // Show and Move, and every remembered drop
  UINT dpi;     // Show, Move and Rescale
  const char* asked;
};

// One transition: the record before, the event, the desktop's answers, and the outcome.
struct Case {
  const char* name;
  Record from;
  IndicatorEvent event;
  Desk desk;
  Expected after;
};

// The places are written from the indicator's own figures (overlay/rules/indicator_geometry.h),
// but for the two shows at 96 DPI over kFrame, whose literals pin the indicator's fixed size and
// distances: they fail on purpose when one of them changes.
TEST(Decision, EveryRowOfTheTable) {
  // Taken from the geometry functions, so the 144 DPI rows test that the right DPI is used and not
  // what the figures are.
  const IndicatorSize at144 = indicatorSizeForDpi(144);
  const IndicatorInsets insets144 = indicatorInsets(144);
  const IndicatorEvent hide{K::Hide};
  const IndicatorEvent tick{K::Tick};
  // One kind serves both an invalid frame and a closed channel, so these rows stand for the two of
  // them.
  const IndicatorEvent invalid{K::InvalidOrClosed};
  const IndicatorEvent screens{K::ScreensChanged};
  // Worked figures for kFrame at 96 DPI: the default place 758 lies 142 left of the right edge 900
  // and 138 lies 88 below the top edge 50. The remembered 850 is clamped to 774, which leaves 126
  // for width and margin, while 300 already fits and stays. After a change of screens the same 126
  // is taken from the work area's right edge, 1920, giving 1794, because the frame no longer
  // counts there. A drop at (20, 10) lies outside the frame's top left and moves to the margin
  // inside (100, 50).
  const Case cases[] = {
      // hide
      {"idle: a hide arms the browser in front",
       {B::Idle},
       hide,
       {},
       {B::Armed, false, false, false, false, A::None, {}, 0, "front"}},
      {"idle: a hide with none in front arms nothing",
       {B::Idle},
       hide,
       {nullptr},
       {B::Idle, false, false, false, false, A::None, {}, 0, "front"}},
      {"armed: a hide with none in front disarms",
       {B::Armed, Flags::All},
       hide,
       {nullptr},
       {B::Idle, false, false, false, false, A::None, {}, 0, "front"}},
      {"bound and shown: a hide looks at no front and hides",
       {B::Bound, Flags::All, true},
       hide,
       {kB},
       {B::Bound, false, false, false, false, A::Hide, {}, 0, "exists"}},
      {"lost: a hide arms nothing",
       {B::Lost, Flags::All},
       hide,
       {kB},
       {B::Lost, false, false, false, false, A::None, {}, 0, "exists"}},
      // update
      {"armed: the candidate in front binds and shows at the default",
       {B::Armed},
       update(true, true, true),
       {},
       {B::Bound, true, true, true, true, A::Show, {758, 138}, 96, "front screen"}},
      {"bound: shown at the remembered place, clamped",
       {B::Bound, Flags::None, false, true},
       update(true, true, true),
       {},
       {B::Bound, true, true, true, true, A::Show, {774, 300}, 96, "exists front screen"}},
      {"bound: on a 144 DPI monitor, at the size and insets for it",
       {B::Bound},
       update(true, true, true),
       {kA, true, 144},
       {B::Bound,
        true,
        true,
        true,
        true,
        A::Show,
        {900 - at144.width - insets144.rightInset, 50 + insets144.topInset},
        144,
        "exists front screen"}},
      {"armed: another browser in front latches the focus off",
       {B::Armed},
       update(true, true, true),
       {kB},
       {B::Armed, true, true, false, false, A::None, {}, 0, "front"}},
      {"armed: none in front latches the focus off",
       {B::Armed},
       update(true, true, true),
       {nullptr},
       {B::Armed, true, true, false, false, A::None, {}, 0, "front"}},
      {"idle: no candidate, nothing binds",
       {B::Idle},
       update(true, true, true),
       {},
       {B::Idle, true, true, false, false, A::None, {}, 0, "front"}},
      {"bound and shown: recording stopped releases and hides",
       {B::Bound, Flags::All, true},
       update(false, true, true),
       {},
       {B::Idle, false, true, true, false, A::Hide, {}, 0, ""}},
      {"armed: recording stopped disarms",
       {B::Armed, Flags::All},
       update(false, true, true),
       {},
       {B::Idle, false, true, true, false, A::None, {}, 0, ""}},
      {"lost: recording stopped is the way out",
       {B::Lost, Flags::All},
       update(false, false, false),
       {},
       {B::Idle, false, false, false, false, A::None, {}, 0, ""}},
      {"bound and shown: tab inactive hides without a window test",
       {B::Bound, Flags::All, true},
       update(true, false, true),
       {kB},
       {B::Bound, true, false, true, false, A::Hide, {}, 0, "exists"}},
      // invalid frame, channel closed
      {"bound and shown: flags cleared, hidden, binding kept",
       {B::Bound, Flags::All, true},
       invalid,
       {},
       {B::Bound, false, false, false, false, A::Hide, {}, 0, ""}},
      {"armed, hidden: nothing to hide",
       {B::Armed, Flags::TabInactive},
       invalid,
       {},
       {B::Armed, false, false, false, false, A::None, {}, 0, ""}},
      // tick
      {"idle: a tick asks nothing",
       {B::Idle, Flags::TabInactive},
       tick,
       {},
       {B::Idle, true, false, true, false, A::None, {}, 0, ""}},
      {"bound and shown: the bound window in front keeps it on top",
       {B::Bound, Flags::All, true},
       tick,
       {},
       {B::Bound, true, true, true, true, A::KeepOnTop, {}, 0, "exists front"}},
      {"bound and shown: another window in front hides and latches",
       {B::Bound, Flags::All, true},
       tick,
       {kB},
       {B::Bound, true, true, false, false, A::Hide, {}, 0, "exists front"}},
      {"bound and shown: none in front hides and latches",
       {B::Bound, Flags::All, true},
       tick,
       {nullptr},
       {B::Bound, true, true, false, false, A::Hide, {}, 0, "exists front"}},
      {"bound and shown: the bound window gone",
       {B::Bound, Flags::All, true},
       tick,
       {kA, false},
       {B::Lost, true, true, false, false, A::Hide, {}, 0, "exists front"}},
      {"bound, flags off: the bound window gone all the same",
       {B::Bound},
       tick,
       {kA, false},
       {B::Lost, false, false, false, false, A::None, {}, 0, "exists"}},
      {"lost: its old window's handle in front shows nothing",
       {B::Lost, Flags::All},
       tick,
       {},
       {B::Lost, true, true, false, false, A::None, {}, 0, "exists front"}},
      // drop
      {"bound: a drop past the bound window's edge is kept inside",
       {B::Bound, Flags::All, true},
       dropAt(850, 300),
       {},
       {B::Bound,
        true,
        true,
        true,
        true,
        A::Move,
        {900 - kIndicatorWidth96 - kEdgeMargin, 300},
        96,
        "front screen"}},
      {"lost: a drop over its old window is kept inside",
       {B::Lost},
       dropAt(20, 10),
       {},
       {B::Lost,
        false,
        false,
        false,
        false,
        A::Move,
        {100 + kEdgeMargin, 50 + kEdgeMargin},
        96,
        "front screen"}},
      {"bound: at 144 DPI the drop is kept by the margin for it",
       {B::Bound},
       dropAt(20, 10),
       {kA, true, 144},
       {B::Bound,
        false,
        false,
        false,
        false,
        A::Move,
        {100 + insets144.margin, 50 + insets144.margin},
        144,
        "front screen"}},
      {"bound: a drop with another window in front stays",
       {B::Bound},
       dropAt(850, 300),
       {kB},
       {B::Bound, false, false, false, false, A::None, {850, 300}, 0, "front"}},
      {"bound: a drop with none in front stays",
       {B::Bound},
       dropAt(850, 300),
       {nullptr},
       {B::Bound, false, false, false, false, A::None, {850, 300}, 0, "front"}},
      {"idle: a drop asks nothing and stays",
       {B::Idle},
       dropAt(850, 300),
       {},
       {B::Idle, false, false, false, false, A::None, {850, 300}, 0, ""}},
      {"armed: a drop asks nothing and stays",
       {B::Armed},
       dropAt(-5, 7),
       {},
       {B::Armed, false, false, false, false, A::None, {-5, 7}, 0, ""}},
      // the displays or a work area changed
      {"shown, off the work areas: moved back into the bound window's",
       {B::Bound, Flags::All, true},
       screens,
       {kA, true, 96, true, false},
       {B::Bound,
        true,
        true,
        true,
        true,
        A::Move,
        {1920 - kIndicatorWidth96 - kEdgeMargin, 500},
        96,
        "indicator on_screens screen"}},
      {"shown, off the work areas, at 144 DPI: the size and margin for it",
       {B::Bound, Flags::All, true},
       screens,
       {kA, true, 144, true, false},
       {B::Bound,
        true,
        true,
        true,
        true,
        A::Move,
        {1920 - at144.width - insets144.margin, 500},
        144,
        "indicator on_screens screen"}},
      {"shown and on the screens: stays",
       {B::Bound, Flags::All, true},
       screens,
       {},
       {B::Bound, true, true, true, true, A::None, {}, 0, "indicator on_screens"}},
      {"shown, its rectangle unreadable: stays",
       {B::Bound, Flags::All, true},
       screens,
       {kA, true, 96, false, false},
       {B::Bound, true, true, true, true, A::None, {}, 0, "indicator"}},
      {"hidden: placed anew when shown, so asks nothing",
       {B::Bound, Flags::TabInactive},
       screens,
       {kA, true, 96, true, false},
       {B::Bound, true, false, true, false, A::None, {}, 0, ""}},
      // the system gave the window another DPI
      {"shown, dragged onto a 144 DPI monitor: its size for it, where the system suggests",
       {B::Bound, Flags::All, true},
       dpiChanged(144, POINT{1900, 300}),
       {},
       {B::Bound, true, true, true, true, A::Rescale, {1900, 300}, 144, ""}},
      {"hidden, its monitor's scale changed: its size for it, at its corner",
       {B::Armed},
       dpiChanged(144),
       {},
       {B::Armed, false, false, false, false, A::Rescale, {1850, 500}, 144, "indicator"}},
      {"made for that DPI already: stays",
       {B::Bound, Flags::All, true},
       dpiChanged(96, POINT{1900, 300}),
       {},
       {B::Bound, true, true, true, true, A::None, {}, 0, ""}},
      {"moved by the change being followed: stays",
       {B::Bound, Flags::All, true, false, true},
       dpiChanged(144),
       {},
       {B::Bound, true, true, true, true, A::None, {}, 0, ""}},
      {"its own rectangle unreadable: stays",
       {B::Bound, Flags::All, true},
       dpiChanged(144),
       {kA, true, 96, false},
       {B::Bound, true, true, true, true, A::None, {}, 0, "indicator"}},
      // the desktop's windows: a new front, a minimise start, a window destroyed
      {"bound and shown: another window takes the front, as a tick",
       {B::Bound, Flags::All, true},
       desktop(K::ForegroundChanged, kB),
       {kB},
       {B::Bound, true, true, false, false, A::Hide, {}, 0, "exists front"}},
      {"idle, flags off: a new front asks nothing",
       {B::Idle, Flags::TabInactive},
       desktop(K::ForegroundChanged, kB),
       {kB},
       {B::Idle, true, false, true, false, A::None, {}, 0, ""}},
      {"bound and shown: the bound window starts to minimise, the test fails at once",
       {B::Bound, Flags::All, true},
       desktop(K::WindowMinimizing, kA),
       {},
       {B::Bound, true, true, false, false, A::Hide, {}, 0, ""}},
      {"bound, tab not active: its minimise changes nothing",
       {B::Bound, Flags::TabInactive},
       desktop(K::WindowMinimizing, kA),
       {},
       {B::Bound, true, false, true, false, A::None, {}, 0, ""}},
      {"bound and shown: another window minimises",
       {B::Bound, Flags::All, true},
       desktop(K::WindowMinimizing, kB),
       {},
       {B::Bound, true, true, true, true, A::None, {}, 0, ""}},
      {"armed: the candidate minimises",
       {B::Armed, Flags::All},
       desktop(K::WindowMinimizing, kA),
       {},
       {B::Armed, true, true, true, false, A::None, {}, 0, ""}},
      {"lost: its old window's handle minimises",
       {B::Lost, Flags::All},
       desktop(K::WindowMinimizing, kA),
       {},
       {B::Lost, true, true, true, false, A::None, {}, 0, ""}},
      {"bound and shown: the bound window destroyed, as a tick that finds it gone",
       {B::Bound, Flags::All, true},
       desktop(K::WindowDestroyed, kA),
       {nullptr, false},
       {B::Lost, true, true, false, false, A::Hide, {}, 0, "exists front"}},
      {"bound, tab not active: the bound window destroyed",
       {B::Bound, Flags::TabInactive},
       desktop(K::WindowDestroyed, kA),
       {nullptr, false},
       {B::Lost, true, false, true, false, A::None, {}, 0, "exists"}},
      {"armed: the candidate destroyed, as a tick",
       {B::Armed, Flags::All},
       desktop(K::WindowDestroyed, kA),
       {nullptr},
       {B::Armed, true, true, false, false, A::None, {}, 0, "front"}},
      {"bound and shown: another window destroyed asks nothing",
       {B::Bound, Flags::All, true},
       desktop(K::WindowDestroyed, kB),
       {},
       {B::Bound, true, true, true, true, A::None, {}, 0, ""}},
      {"idle: a window destroyed",
       {B::Idle, Flags::All},
       desktop(K::WindowDestroyed, kA),
       {},
       {B::Idle, true, true, true, false, A::None, {}, 0, ""}},
      {"lost: its old window's handle destroyed",
       {B::Lost, Flags::All},
       desktop(K::WindowDestroyed, kA),
       {},
       {B::Lost, true, true, true, false, A::None, {}, 0, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record and fresh facts for each row, so the order of the rows does not matter.
    OverlayState state = make(c.from);
    RecordedFacts facts(c.desk);
    // decide() changes the record in place and returns what to do with the window. Nothing carries
    // the command out here, so both halves can be checked apart.
    const IndicatorCommand command = decide(state, c.event, facts);
    const Expected& e = c.after;

    EXPECT_EQ(name(bindingState(state)), name(e.binding));
    EXPECT_EQ(state.recording, e.recording);
    EXPECT_EQ(state.targetTabActive, e.tabActive);
    // This flag is turned off when the front test fails, whatever the message said: with B in
    // front, update(true, true, true) leaves it false. With an inactive tab no test runs and the
    // reported true stays.
    EXPECT_EQ(state.targetWindowFocused, e.windowFocused);
    EXPECT_EQ(state.shown, e.shown);
    // Cast to int so that a failure prints a number in place of the raw bytes of a scoped enum.
    EXPECT_EQ(static_cast<int>(command.action), static_cast<int>(e.action));
    // An exact match: a missing question, an extra one or a repeated one fails. This is how
    // "without a window test" in a row's name is checked, since the record alone could come out
    // right by chance.
    EXPECT_EQ(facts.asked(), questions(e.asked));
    // Only these three actions carry a place, a size and a DPI. For Hide, KeepOnTop and None they
    // are not compared.
    const bool placed =
        command.action == A::Show || command.action == A::Move || command.action == A::Rescale;
    // A drop is checked even when its action is None, because its place is still remembered: the
    // idle drop at (850, 300) moves nothing but must carry that point.
    if (placed || c.event.kind == K::Drop) {
      EXPECT_EQ(command.place.x, e.place.x);
      EXPECT_EQ(command.place.y, e.place.y);
    }
    if (placed) {
      // At the size for the DPI it goes to.
      EXPECT_EQ(command.dpi, e.dpi);
      // The size must match the DPI of the place. A command with the new DPI and the old size
      // would leave the indicator wrongly scaled on its new screen.
      EXPECT_EQ(command.size.width, indicatorSizeForDpi(e.dpi).width);
      EXPECT_EQ(command.size.height, indicatorSizeForDpi(e.dpi).height);
    }

    // A drop, and only a drop, remembers where it left the indicator.
    EXPECT_EQ(command.remember, c.event.kind == K::Drop);
    if (c.event.kind == K::Drop) {
      EXPECT_TRUE(state.hasSavedPosition);
      // The saved place equals the command's, so a clamped drop is remembered clamped: the drop at
      // 850 in the bound row is saved as 774, the same place the indicator moves to.
      EXPECT_EQ(state.savedX, e.place.x);
      EXPECT_EQ(state.savedY, e.place.y);
    } else {
      // Other events must neither set nor clear a remembered place. This matters most for the row
      // that shows at a clamped place, which does not count as a new choice of place.
      EXPECT_EQ(state.hasSavedPosition, c.from.saved);
    }
    // The bound window stays the one it was; a bind takes the candidate.
    if (e.binding == B::Bound || e.binding == B::Lost) {
      // Also covers the row that binds from Armed, where A was the candidate, and the Lost rows,
      // which keep the old handle although its window is gone.
      EXPECT_EQ(state.boundWindow, kA);
    }
    if (e.binding == B::Armed) {
      // Only for rows that end Armed. What becomes of the handle after disarming is checked by
      // AHideThatFindsNothingForgetsTheCandidateHandle.
      EXPECT_EQ(state.candidateWindow, kA);
    }
    // The flags never take a combination that names no binding state.
    EXPECT_FALSE(state.candidatePending && state.bound);
    // Lost without a binding would name no state; it is the reason make() sets both flags for
    // Lost.
    EXPECT_FALSE(state.targetLost && !state.bound);
    // Shown only with all three flags true and bound.
    if (state.shown) {
      EXPECT_TRUE(state.recording && state.targetTabActive && state.targetWindowFocused);
      EXPECT_EQ(bindingState(state), B::Bound);
    }
  }
}

// The binding is not stored but read from the pending, bound and lost flags. Going from a state to
// a record and back must give the same state, which also checks that make() builds what the big
// table thinks it does.
TEST(Decision, TheBindingIsNamedFromTheRecordsFlags) {
  for (const B binding : {B::Idle, B::Armed, B::Bound, B::Lost}) {
    SCOPED_TRACE(name(binding));
    EXPECT_EQ(bindingState(make({binding})), binding);
  }
}

// Checks when the desktop's events are wanted: an update decides it, and any other event tried
// here leaves it as it was. The need comes from the event alone, without a record or facts.
TEST(Decision, TheDesktopsEventsAreNeededFromARecordingToItsEnd) {
  using N = DesktopEventsNeed;
  struct NeedCase {
    const char* name;
    IndicatorEvent event;
    N need;
  };
  // The first two rows set the other flags against the recording flag: (true, false, false) is
  // Needed and (false, true, true) is NotNeeded, so only the recording counts, not whether the
  // indicator could be shown.
  const NeedCase cases[] = {
      {"an update reporting a recording", update(true, false, false), N::Needed},
      {"an update reporting none", update(false, true, true), N::NotNeeded},
      // A hide comes within a recording too: before the first update, and with each
      // confirmation.
      {"a hide", IndicatorEvent{K::Hide}, N::AsBefore},
      {"an invalid frame", IndicatorEvent{K::InvalidOrClosed}, N::AsBefore},
      {"a tick", IndicatorEvent{K::Tick}, N::AsBefore},
      {"a new front", desktop(K::ForegroundChanged, kB), N::AsBefore},
      {"a drop", dropAt(10, 10), N::AsBefore},
      {"a new DPI", dpiChanged(144), N::AsBefore},
  };
  for (const NeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as numbers for the same reason as the actions above: GoogleTest has no text for a
    // scoped enum.
    EXPECT_EQ(static_cast<int>(desktopEventsNeed(c.event)), static_cast<int>(c.need));
  }
}

TEST(Decision, AHideThatFindsNothingForgetsTheCandidateHandle) {
  OverlayState state = make({B::Armed});
  // Nothing in front. The temporary Desk may end with this line because RecordedFacts holds its
  // own copy.
  RecordedFacts facts(Desk{nullptr});
  decide(state, IndicatorEvent{K::Hide}, facts);
  // The big table would pass with a stale handle here, since the binding is read from the flags. A
  // handle left behind could later be given to another window by the system.
  EXPECT_EQ(state.candidateWindow, nullptr);
  EXPECT_FALSE(state.candidatePending);
}

// The latest hide wins: with A armed and B in front, B becomes the candidate and the record stays
// armed. The table cannot hold this row, as it expects A for each record that ends Armed.
TEST(Decision, AHideReplacesTheCandidate) {
  OverlayState state = make({B::Armed});
  RecordedFacts facts(Desk{kB});
  decide(state, IndicatorEvent{K::Hide}, facts);
  EXPECT_EQ(state.candidateWindow, kB);
  EXPECT_TRUE(state.candidatePending);
}

}  // namespace
