// The indicator's binding and show/hide rules as a small model of their own, and a driver that
// plays a sequence of channel, timer, desktop and mouse events through the real window procedure
// on the stand-in desktop, comparing the window with the model after every event. Shared by the
// seeded GoogleTest and the fuzz target, which choose the events differently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace binding_model {

// Every event carries an argument byte; what it selects depends on the kind (see describe).
enum class EventKind : std::uint8_t {
  Hide,
  Update,        // arg bits 0..2: recording, targetTabActive, targetWindowFocused
  Invalid,       // WM_HOST_INVALID with the channel key
  Unkeyed,       // one of the three private messages without the key
  Tick,          // WM_TIMER, timer 1
  OtherTimer,    // WM_TIMER with another id
  Front,         // the user brings browser A, browser B, another program or nothing to the front
  Minimise,      // a browser window minimised, staying in front or handing the front on
  Restore,       // a browser window restored (and brought to the front)
  Close,         // a browser window closes
  Reopen,        // a new browser window in place of a closed one, in front
  MoveBrowser,   // a browser window moves to another rectangle
  RectReadable,  // a browser window's rectangle becomes unreadable or readable again
  DragEnd,       // the pill dropped somewhere: dragged with the mouse when shown, else moved
  Closed,        // WM_HOST_CLOSED with the key: the last event a sequence plays
  Popup,         // a browser window's own popup opens (taking the front or not) or closes
  Monitors,      // the monitors change: one of several layouts of scales, sizes and task bars
  Pump,          // the UI thread retrieves its messages: the desktop's events since reach it
};
inline constexpr int kEventKinds = 18;

struct Event {
  EventKind kind;
  std::uint8_t arg;
};

// Two bytes per event: the kind (taken modulo kEventKinds, so that kinds can be added without
// changing what a byte means), then the argument; a last odd byte is a kind with argument 0.
// Every byte string is a valid sequence, so the fuzzer's bytes choose the events.
std::vector<Event> eventsFromBytes(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> eventBytes(const std::vector<Event>& events);

// A reproducible sequence for a seed, weighted towards the events that move the binding.
std::vector<Event> randomEvents(std::uint32_t seed, std::size_t count);

std::string describe(const Event& event);

struct Divergence {
  std::size_t step;  // index of the first event after which window and model differ
  std::string what;  // every difference seen at that step
};

// What the sequences reached, so a test can tell that they exercise the rules at all.
struct Coverage {
  bool reached[4] = {};      // idle, armed, bound, lost
  int shows = 0;             // hidden-to-shown transitions
  int shownAtSaved = 0;      // of those, at a remembered position
  int draggedShown = 0;      // drags of the shown pill with the mouse
  int clampedDrops = 0;      // drag ends clamped into the bound browser window in front
  int lostReleased = 0;      // lost left through a stopped recording
  int armedFromPopup = 0;    // hides that armed the frame of the popup in front
  int shownOverPopup = 0;    // events after which the pill is shown with a popup in front
  int shownScaled = 0;       // shows at a DPI other than 96
  int draggedAcrossDpi = 0;  // drags of the shown pill that changed its DPI in the move loop
  int keptOnScreen = 0;      // display changes that moved the shown pill back onto a screen
};

// Plays the events on a fresh desktop; stops at the first divergence.
std::optional<Divergence> play(const std::vector<Event>& events, Coverage* coverage = nullptr);

// The failing prefix of `events`, then made shorter by dropping any event whose removal keeps a
// divergence.
std::vector<Event> shrink(const std::vector<Event>& events, const Divergence& divergence);

// The divergence, the events up to it, and the shrunk sequence with its own divergence.
std::string failureReport(const std::vector<Event>& events, const Divergence& divergence);

}  // namespace binding_model
