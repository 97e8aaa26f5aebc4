// What a fuzz target stops on: a property of the code under test that did not hold for the
// input at hand. libFuzzer keeps the input as a crash artifact, so the report names the property
// and where it is checked.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void failProperty(const char* property, const char* file, int line) {
  std::fprintf(stderr, "property does not hold: %s (%s:%d)\n", property, file, line);
  std::abort();
}

// A macro only to carry the condition's text and its line into the report.
#define FUZZ_REQUIRE(condition) \
  ((condition) ? static_cast<void>(0) : failProperty(#condition, __FILE__, __LINE__))
