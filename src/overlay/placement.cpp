#include "overlay/placement.h"

#include "overlay/browser_window.h"
#include "overlay/indicator_scale.h"
#include "overlay/position_store.h"
#include "overlay/screens.h"

namespace {

// The desktop as Windows reports it, asked afresh each time: nothing is cached, so a change of
// the foreground window or of the bound window's existence is seen by the next question.
class WindowsFacts final : public DesktopFacts {
 public:
  explicit WindowsFacts(const OverlayState& state) : state_(state) {}

  HWND browserInFront() override {
    HWND found = nullptr;
    findForegroundBrowserWindow(found, state_.browserProcessId);
    return found;
  }
  bool boundWindowExists() override { return IsWindow(state_.boundWindow) != FALSE; }
  BrowserScreen screenOf(HWND browser) override { return browserScreen(browser); }
  bool indicatorRect(RECT& rect) override { return GetWindowRect(state_.window, &rect) != FALSE; }
  bool withinWorkAreas(const RECT& rect) override { return ::withinWorkAreas(rect); }

 private:
  const OverlayState& state_;
};

// No show or move activates the indicator: the browser keeps the keyboard.
constexpr UINT kQuietMove = SWP_NOACTIVATE | SWP_NOOWNERZORDER;

void carryOut(OverlayState& state, const IndicatorCommand& command) {
  switch (command.action) {
    case IndicatorAction::None:
      break;
    case IndicatorAction::Hide:
      ShowWindow(state.window, SW_HIDE);
      break;
    case IndicatorAction::KeepOnTop:
      SetWindowPos(state.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | kQuietMove);
      break;
    case IndicatorAction::Show:
      // Sized for the browser's monitor before it is placed there, so the window arrives with its
      // size, font and region for that DPI.
      scaleIndicator(state, command.dpi, command.size);
      SetWindowPos(state.window, HWND_TOPMOST, command.place.x, command.place.y, state.width,
                   state.height, SWP_SHOWWINDOW | kQuietMove);
      break;
    case IndicatorAction::Move: {
      const bool resized = scaleIndicator(state, command.dpi, command.size);
      SetWindowPos(state.window, HWND_TOPMOST, command.place.x, command.place.y,
                   resized ? state.width : 0, resized ? state.height : 0,
                   kQuietMove | (resized ? 0 : SWP_NOSIZE));
      break;
    }
    case IndicatorAction::Rescale:
      scaleIndicator(state, command.dpi, command.size);
      // The system may find the window on a monitor of yet another DPI after this move: that
      // change is not followed in turn.
      state.rescaling = true;
      SetWindowPos(state.window, nullptr, command.place.x, command.place.y, state.width,
                   state.height, SWP_NOZORDER | kQuietMove);
      state.rescaling = false;
      break;
  }
  if (command.remember) savePosition(command.place.x, command.place.y);
}

}  // namespace

bool updatePlacement(OverlayState& state, const IndicatorEvent& event) {
  WindowsFacts facts(state);
  const IndicatorCommand command = decide(state, event, facts);
  carryOut(state, command);
  return state.shown;
}

void followDrop(OverlayState& state) {
  RECT own{};
  if (!GetWindowRect(state.window, &own)) return;
  IndicatorEvent dropped{IndicatorEventKind::Drop};
  dropped.dropped = POINT{own.left, own.top};
  updatePlacement(state, dropped);
}
