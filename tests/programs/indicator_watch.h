// Timing how soon the indicator follows a change on the desktop, for the benchmarks: from a
// moment taken just before or after the change, its visibility is looked at at least every half
// millisecond until it is as expected.
#pragma once

#include <windows.h>

#include "json_line.h"
#include "names/host_names.h"

inline constexpr long long kGiveUpUs = 2'000'000;
inline constexpr long long kLookEveryUs = 500;

inline long long nowUs() {
  static const long long frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return counter.QuadPart / frequency * 1'000'000 +
         counter.QuadPart % frequency * 1'000'000 / frequency;
}

// Looks at the indicator from `start` until its visibility is `visible`, running `between`
// (when given) after each look, and answers how long it took ("lag_us"), whether it got there
// within 2 s ("reached"), the longest gap between two looks ("gap_us"), the looks made and those
// more than a millisecond after the one before.
inline void watchIndicator(bool visible, long long start, JsonLine& answer,
                           void (*between)() = nullptr) {
  long long last = start;
  long long gap = 0;
  long long looks = 0;
  long long late = 0;
  for (;;) {
    const long long now = nowUs();
    if (now - last > gap) gap = now - last;
    if (now - last > 1000) ++late;
    last = now;
    ++looks;
    const HWND indicator = FindWindowW(kWindowClassName, nullptr);
    if (indicator != nullptr && (IsWindowVisible(indicator) != FALSE) == visible) {
      answer.field("ok", true).field("reached", true).field("lag_us", now - start);
      break;
    }
    if (now - start > kGiveUpUs) {
      answer.field("ok", true).field("reached", false).field("lag_us", now - start);
      break;
    }
    if (between != nullptr) between();
    // Yields the processor to the host and the Wine server until the next look is due.
    while (nowUs() - now < kLookEveryUs) SwitchToThread();
  }
  answer.field("gap_us", gap).field("looks", looks).field("late_looks", late);
}
