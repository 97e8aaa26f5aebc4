#include "binding_model.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using binding_model::Coverage;
using binding_model::Event;
using binding_model::EventKind;

constexpr std::uint32_t kSeeds = 500;
constexpr std::size_t kEventsPerSequence = 60;

// Seeds are 1..kSeeds, so a failure names one that reproduces it.
TEST(BindingModel, RandomSequencesFollowTheRulesStepByStep) {
  Coverage coverage;
  for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
    const std::vector<Event> events = binding_model::randomEvents(seed, kEventsPerSequence);
    if (const auto divergence = binding_model::play(events, &coverage)) {
      ADD_FAILURE() << "seed " << seed << ": "
                    << binding_model::failureReport(events, *divergence);
      return;  // one seed's report is enough to work from
    }
  }
  // The sequences must get somewhere for the comparison to mean anything: every binding state,
  // the pill shown, also at a remembered position, dragged, and clamped on a drop.
  for (int state = 0; state < 4; ++state) EXPECT_TRUE(coverage.reached[state]) << state;
  EXPECT_GT(coverage.shows, 0);
  EXPECT_GT(coverage.shownAtSaved, 0);
  EXPECT_GT(coverage.draggedShown, 0);
  EXPECT_GT(coverage.clampedDrops, 0);
  EXPECT_GT(coverage.lostReleased, 0);
  EXPECT_GT(coverage.armedFromPopup, 0);
  EXPECT_GT(coverage.shownOverPopup, 0);
}

// The fuzz target's byte encoding plays the same events as the sequences they stand for.
TEST(BindingModel, BytesChooseTheEventsTheyEncode) {
  const std::vector<Event> events = binding_model::randomEvents(7, kEventsPerSequence);
  std::vector<std::uint8_t> bytes;
  for (const Event& event : events) bytes.push_back(binding_model::eventByte(event));
  const std::vector<Event> decoded = binding_model::eventsFromBytes(bytes.data(), bytes.size());
  ASSERT_EQ(decoded.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(decoded[i].kind, events[i].kind) << i;
    EXPECT_EQ(decoded[i].arg, events[i].arg) << i;
  }
  // Every byte is an event: its low four bits name one of the sixteen kinds.
  EXPECT_EQ(binding_model::eventsFromBytes(bytes.data(), 0).size(), 0u);
  const std::uint8_t last = 0x3F;
  EXPECT_EQ(binding_model::eventsFromBytes(&last, 1)[0].kind, EventKind::Popup);
  EXPECT_EQ(binding_model::eventsFromBytes(&last, 1)[0].arg, 3);
}

}  // namespace
