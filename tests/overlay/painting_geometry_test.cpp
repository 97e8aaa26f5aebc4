// Where the pill's dot and label go in a window of a given size (overlay/painting.h), with no
// paint: both builds run these.
#include <gtest/gtest.h>

#include "overlay/painting.h"

namespace {

TEST(DotGeometry, ThirdOfTheHeightFrom33On) {
  EXPECT_EQ(dotGeometry(44).offset, 15);
  EXPECT_EQ(dotGeometry(44).diameter, 14);
  EXPECT_EQ(dotGeometry(33).diameter, 11);
  EXPECT_EQ(dotGeometry(32).diameter, 10);
  EXPECT_EQ(dotGeometry(32).offset, 11);
  EXPECT_EQ(labelRect(118, 44).left, 46);
}

}  // namespace
