/*
 * Pins the reply text byte for byte for the three outcomes tested: decoded and shown, decoded but
 * hidden, and not decoded.
 */
#include "channel/state_reply.h"

#include <gtest/gtest.h>

namespace {

TEST(StateReply, ExactTextsForEachOutcome) {
  struct Case {
    bool decoded;
    bool shown;
    const char* text;
  };
  const Case cases[] = {
      {true, true,
       R"({"type":"state","host":"com.quoril.novra.overlay","ok":true,"visible":true})"},
      {true, false,
       R"({"type":"state","host":"com.quoril.novra.overlay","ok":true,"visible":false})"},
      {false, false,
       R"({"type":"state","host":"com.quoril.novra.overlay","ok":false,"visible":false})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildStateReply(c.decoded, c.shown), c.text);
  }
  // Each "true" that becomes "false" adds one byte, hence 75, 76 and 77.
  EXPECT_EQ(buildStateReply(true, true).size(), 75u);
  EXPECT_EQ(buildStateReply(true, false).size(), 76u);
  EXPECT_EQ(buildStateReply(false, false).size(), 77u);
}

}  // namespace
