// The binding's transition table on its own: each state, each event and the facts that decide
// it, with no desktop behind them. Both builds run these.
#include <gtest/gtest.h>

#include <cstdint>

#include "overlay/binding.h"

namespace {

// Arbitrary handle values with no window behind them. They need only differ from each other and
// from null, since the tests store and compare them.
const HWND kA = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xA0));
const HWND kB = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0xB0));

// A record in `binding`, its candidate or bound window being browser A.
OverlayState recordIn(BindingState binding) {
  // A default-constructed record must already be idle, as the Idle case below adds nothing to it.
  OverlayState state;
  switch (binding) {
    case BindingState::Idle:
      break;
    case BindingState::Armed:
      state.candidatePending = true;
      state.candidateWindow = kA;
      break;
    // Lost falls through into Bound because a lost record is a bound one with targetLost added: it
    // keeps the bound flag and the handle kA.
    case BindingState::Lost:
      state.targetLost = true;
      [[fallthrough]];
    case BindingState::Bound:
      state.bound = true;
      state.boundWindow = kA;
      break;
  }
  return state;
}

const char* name(BindingState binding) {
  // Indexed by the enumerator's value, so the order here must match BindingState, starting at 0. A
  // new state needs its name added, or the lookup reads past the end.
  constexpr const char* names[] = {"idle", "armed", "bound", "lost"};
  return names[static_cast<int>(binding)];
}

TEST(Binding, TheStateIsNamedFromTheRecordsFlags) {
  for (const BindingState binding :
       {BindingState::Idle, BindingState::Armed, BindingState::Bound, BindingState::Lost}) {
    SCOPED_TRACE(name(binding));
    const OverlayState state = recordIn(binding);
    EXPECT_EQ(bindingState(state), binding);
    // Which events look at the front, or at the bound window, at all.
    EXPECT_EQ(hideArms(state), binding == BindingState::Idle || binding == BindingState::Armed);
    // Lost counts as following although its window has gone. Together with hideArms this splits
    // the four states in two: for each state exactly one of the two predicates holds.
    EXPECT_EQ(followsBoundWindow(state),
              binding == BindingState::Bound || binding == BindingState::Lost);
  }
}

// BoundWindowGone and BoundWindowThere are the two outcomes of one check, both played through
// loseIfGone. WindowTest and Drop are the events that return an answer.
enum class Event { Hide, Stop, BoundWindowGone, BoundWindowThere, WindowTest, Drop };

// Each row builds its starting record with recordIn, applies one event, then compares the
// resulting state, the answer and whichever handle means something in that state.
TEST(Binding, EveryRowOfTheTransitionTable) {
  using B = BindingState;
  using E = Event;
  struct Case {
    const char* name;
    B from;
    E event;
    // Passed to the rule for a hide, a window test or a drop. The stop and bound-window events
    // don't read it, so its value in those rows has no effect.
    HWND browserInFront;  // null: none in front
    B to;
    bool answer;     // of the window test or the drop; false for the other events
    HWND candidate;  // the candidate afterwards, when armed
    HWND bound;      // the bound window afterwards, when bound or lost
  };
  // For example, an armed record holds candidate kA: a window test with kA in front binds it and
  // answers true, while kB leaves it armed and answers false. Lost tells the two answering events
  // apart: with kA in front the window test answers false, but a drop answers true.
  const Case cases[] = {
      {"idle: a hide arms the window in front", B::Idle, E::Hide, kA, B::Armed, false, kA, nullptr},
      {"idle: a hide with none in front", B::Idle, E::Hide, nullptr, B::Idle, false, nullptr,
       nullptr},
      {"armed: a hide replaces the candidate", B::Armed, E::Hide, kB, B::Armed, false, kB, nullptr},
      {"armed: a hide with none in front disarms", B::Armed, E::Hide, nullptr, B::Idle, false,
       nullptr, nullptr},
      {"bound: a hide changes nothing", B::Bound, E::Hide, kB, B::Bound, false, nullptr, kA},
      {"lost: a hide changes nothing", B::Lost, E::Hide, kB, B::Lost, false, nullptr, kA},
      {"idle: a stop", B::Idle, E::Stop, kA, B::Idle, false, nullptr, nullptr},
      {"armed: a stop", B::Armed, E::Stop, kA, B::Idle, false, nullptr, nullptr},
      {"bound: a stop", B::Bound, E::Stop, kA, B::Idle, false, nullptr, nullptr},
      {"lost: a stop", B::Lost, E::Stop, kA, B::Idle, false, nullptr, nullptr},
      {"bound: the bound window gone", B::Bound, E::BoundWindowGone, nullptr, B::Lost, false,
       nullptr, kA},
      {"bound: the bound window there", B::Bound, E::BoundWindowThere, kA, B::Bound, false, nullptr,
       kA},
      {"lost: the bound window there again", B::Lost, E::BoundWindowThere, kA, B::Lost, false,
       nullptr, kA},
      {"armed: no bound window to lose", B::Armed, E::BoundWindowGone, nullptr, B::Armed, false, kA,
       nullptr},
      {"armed: the candidate in front binds", B::Armed, E::WindowTest, kA, B::Bound, true, nullptr,
       kA},
      {"armed: another browser window in front", B::Armed, E::WindowTest, kB, B::Armed, false, kA,
       nullptr},
      {"armed: none in front", B::Armed, E::WindowTest, nullptr, B::Armed, false, kA, nullptr},
      {"bound: the bound window in front", B::Bound, E::WindowTest, kA, B::Bound, true, nullptr,
       kA},
      {"bound: another browser window in front", B::Bound, E::WindowTest, kB, B::Bound, false,
       nullptr, kA},
      {"bound: none in front", B::Bound, E::WindowTest, nullptr, B::Bound, false, nullptr, kA},
      {"idle: a browser window in front", B::Idle, E::WindowTest, kA, B::Idle, false, nullptr,
       nullptr},
      {"lost: its old window's handle in front", B::Lost, E::WindowTest, kA, B::Lost, false,
       nullptr, kA},
      {"bound: a drop with the bound window in front", B::Bound, E::Drop, kA, B::Bound, true,
       nullptr, kA},
      {"bound: a drop with another in front", B::Bound, E::Drop, kB, B::Bound, false, nullptr, kA},
      {"bound: a drop with none in front", B::Bound, E::Drop, nullptr, B::Bound, false, nullptr,
       kA},
      {"lost: a drop with its old window's handle in front", B::Lost, E::Drop, kA, B::Lost, true,
       nullptr, kA},
      {"armed: a drop with the candidate in front", B::Armed, E::Drop, kA, B::Armed, false, kA,
       nullptr},
      {"idle: a drop", B::Idle, E::Drop, kA, B::Idle, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record per row, so no row depends on the ones before it.
    OverlayState state = recordIn(c.from);
    // Stays false for events that return nothing, which is why their rows expect false.
    bool answer = false;
    switch (c.event) {
      // A hide's rule holds whether or not the caller asked hideArms first.
      case E::Hide:
        armOnHide(state, c.browserInFront);
        break;
      case E::Stop:
        releaseOnStop(state);
        break;
      case E::BoundWindowGone:
        // The flag says whether the bound window still exists, so false is the case that turns
        // bound into lost.
        loseIfGone(state, false);
        break;
      case E::BoundWindowThere:
        loseIfGone(state, true);
        break;
      case E::WindowTest:
        // This call both answers and changes the record: an armed record becomes bound here when
        // its candidate is in front.
        answer = applyWindowTest(state, c.browserInFront);
        break;
      case E::Drop:
        // A drop is a query as far as the table goes: each drop row expects to end in the state it
        // began in.
        answer = dropClampsInto(state, c.browserInFront);
        break;
    }
    // EXPECT_EQ on two char pointers compares addresses, not text, so both sides must come from
    // name(). In return a failure prints the states in words.
    EXPECT_EQ(name(bindingState(state)), name(c.to));
    EXPECT_EQ(answer, c.answer);
    // The flags never take a combination that names no state.
    EXPECT_FALSE(state.candidatePending && state.bound);
    EXPECT_FALSE(state.targetLost && !state.bound);
    // Idle reached by a hide is included to check that disarming clears the handle to null. After
    // a stop the handle isn't compared, and in bound or lost rows the candidate column is just
    // filler.
    if (c.to == B::Armed || (c.to == B::Idle && c.event == E::Hide)) {
      EXPECT_EQ(state.candidateWindow, c.candidate);
    }
    // Lost is included because the record must still hold the old window's handle after losing it;
    // the lost drop row relies on that kA.
    if (c.to == B::Bound || c.to == B::Lost) {
      EXPECT_EQ(state.boundWindow, c.bound);
    }
  }
}

}  // namespace
