#include "binding_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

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
      ADD_FAILURE() << "seed " << seed << ": " << binding_model::failureReport(events, *divergence);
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
  // The screens: shown at other scales, dragged across a change of DPI, and kept on a screen
  // when the monitors changed under it.
  EXPECT_GT(coverage.shownScaled, 0);
  EXPECT_GT(coverage.draggedAcrossDpi, 0);
  EXPECT_GT(coverage.keptOnScreen, 0);
}

// The fuzz target's seeds are sequences the model must agree with too, and between them they
// reach the screens' cases their names promise.
TEST(BindingModel, EverySeedOfTheFuzzTargetFollowsTheRules) {
  Coverage coverage;
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(NOVRA_BINDING_SEEDS)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    const std::vector<Event> events = binding_model::eventsFromBytes(bytes.data(), bytes.size());
    if (const auto divergence = binding_model::play(events, &coverage)) {
      ADD_FAILURE() << binding_model::failureReport(events, *divergence);
    }
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "no seeds in " << NOVRA_BINDING_SEEDS;
  EXPECT_GT(coverage.shownScaled, 0);
  EXPECT_GT(coverage.draggedAcrossDpi, 0);
  EXPECT_GT(coverage.keptOnScreen, 0);
}

// The fuzz target's byte encoding plays the same events as the sequences they stand for.
TEST(BindingModel, BytesChooseTheEventsTheyEncode) {
  const std::vector<Event> events = binding_model::randomEvents(7, kEventsPerSequence);
  const std::vector<std::uint8_t> bytes = binding_model::eventBytes(events);
  const std::vector<Event> decoded = binding_model::eventsFromBytes(bytes.data(), bytes.size());
  ASSERT_EQ(decoded.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(decoded[i].kind, events[i].kind) << i;
    EXPECT_EQ(decoded[i].arg, events[i].arg) << i;
  }
  // Every byte string is events: a kind byte beyond the kinds wraps round, the argument is a
  // byte of its own, and a last odd byte is a kind with argument 0.
  EXPECT_EQ(binding_model::eventsFromBytes(bytes.data(), 0).size(), 0u);
  const std::uint8_t wrapped[] = {binding_model::kEventKinds + 15, 0xA3, 16};
  const std::vector<Event> odd = binding_model::eventsFromBytes(wrapped, 3);
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0].kind, EventKind::Popup);
  EXPECT_EQ(odd[0].arg, 0xA3);
  EXPECT_EQ(odd[1].kind, EventKind::Monitors);
  EXPECT_EQ(odd[1].arg, 0);
}

}  // namespace
