// The cost of one placement tick (updatePlacement, run every 150 ms) in each binding state, on
// the Linux build against the stand-in desktop. The stand-in keeps a log of the calls tests
// look at (SetWindowPos, OpenProcess, CloseHandle...); the log is emptied now and then with the
// clock stopped, so it never grows without bound.
#include <benchmark/benchmark.h>

#include "overlay/placement.h"
#include "overlay/rules/overlay_state.h"
#include "platform/win32.h"
#include "standin/desktop.h"

namespace {

constexpr wchar_t kClassName[] = L"NOVRA.Bench.Indicator";
constexpr RECT kBrowserRect{100, 50, 900, 650};

LRESULT CALLBACK plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// A fresh desktop with a browser window in front and a hidden indicator window of our own.
struct Desk {
  HWND browser = nullptr;
  OverlayState state;

  Desk() {
    standin::resetDesktop();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.lpfnWndProc = plainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    state.window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP, 0,
                                   0, state.width, state.height, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
    browser = standin::addWindow(L"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                                 kBrowserRect);
    standin::setForeground(browser);
  }
};

// Runs ticks; `expectShown` is what every tick must answer.
void ticks(benchmark::State& run, Desk& desk, bool expectShown) {
  bool allAsExpected = true;
  std::int64_t sinceClear = 0;
  for (auto _ : run) {
    allAsExpected &= updatePlacement(desk.state) == expectShown;
    if (++sinceClear == 4096) {
      run.PauseTiming();
      standin::clearCalls();
      sinceClear = 0;
      run.ResumeTiming();
    }
  }
  if (!allAsExpected) run.SkipWithError("a tick did not leave the indicator as expected");
}

// A new record: nothing armed or bound, all flags false.
void idle(benchmark::State& run) {
  Desk desk;
  ticks(run, desk, false);
}

// After a "hide" with the browser in front: a candidate waits, the flags are cleared.
void armed(benchmark::State& run) {
  Desk desk;
  desk.state.candidateWindow = desk.browser;
  desk.state.candidatePending = true;
  ticks(run, desk, false);
  if (bindingState(desk.state) != BindingState::Armed) run.SkipWithError("not armed any more");
}

// Bound, but hidden by a "hide": one IsWindow each tick.
void boundHidden(benchmark::State& run) {
  Desk desk;
  desk.state.boundWindow = desk.browser;
  desk.state.bound = true;
  ticks(run, desk, false);
  if (bindingState(desk.state) != BindingState::Bound) run.SkipWithError("not bound any more");
}

// Bound and shown with the browser in front: the foreground query and the topmost refresh.
void shown(benchmark::State& run) {
  Desk desk;
  desk.state.candidateWindow = desk.browser;
  desk.state.candidatePending = true;
  desk.state.recording = desk.state.targetTabActive = desk.state.targetWindowFocused = true;
  if (!updatePlacement(desk.state)) run.SkipWithError("the indicator did not show");
  ticks(run, desk, true);
}

// The same, started by the browser: the foreground query compares process ids and reads no
// image name.
void shownByProcess(benchmark::State& run) {
  Desk desk;
  desk.state.browserProcessId = standin::processOf(desk.browser);
  desk.state.candidateWindow = desk.browser;
  desk.state.candidatePending = true;
  desk.state.recording = desk.state.targetTabActive = desk.state.targetWindowFocused = true;
  if (!updatePlacement(desk.state)) run.SkipWithError("the indicator did not show");
  ticks(run, desk, true);
}

}  // namespace

BENCHMARK(idle)->Name("tick/idle");
BENCHMARK(armed)->Name("tick/armed");
BENCHMARK(boundHidden)->Name("tick/bound-hidden");
BENCHMARK(shown)->Name("tick/shown");
BENCHMARK(shownByProcess)->Name("tick/shown-by-process");

BENCHMARK_MAIN();
