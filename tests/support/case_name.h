// Names a parameterised test's case for its `name` field, so the test list and a failure say which
// case it is. GoogleTest takes only letters, digits and underscores in a name: every other
// character becomes an underscore ("past the right edge" runs as .../past_the_right_edge).
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name = info.param.name;
    for (char& c : name) {
      const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!word) c = '_';
    }
    return name;
  }
};
