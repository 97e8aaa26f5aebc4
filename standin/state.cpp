#include "standin/state.h"

#include <locale.h>

#include <atomic>
#include <cwctype>
#include <utility>

namespace standin::detail {

Desktop& desktop() {
  // Deliberately leaked: a thread's end-of-thread clean-up may run after static destructors
  // would have torn a static desktop down.
  static Desktop* const instance = [] {
    auto* fresh = new Desktop;
    restoreInitialState(*fresh);
    return fresh;
  }();
  return *instance;
}

void restoreInitialState(Desktop& d) {
  d.faults = Faults{};
  resetMonitors(d);
  d.systemDpi = 96;
  d.dpiAwarenessSet = false;
  d.dpiUnawareProcesses.clear();

  d.classes.clear();
  d.windows.clear();
  for (auto& [threadId, queue] : d.queues) {
    for (SentMessage* sent : queue.sent) {
      answer(*sent, 0);
    }
  }
  d.queues.clear();
  d.foreground = nullptr;
  d.zCounter = 0;
  d.winEventHooks.clear();
  d.moveLoop.reset();
  d.pointer = POINT{};
  d.cursor = nullptr;

  d.processImages.clear();
  d.processImages[kSelfProcessId] = kSelfImagePath;
  d.refusedProcesses.clear();
  d.failingImageQueries.clear();
  d.processHandles.clear();
  d.nextProcessId = 2000;
  d.standardInput = StandardInput{};
  resetThreads(d);

  resetGdi(d);
  d.registry.clear();
  d.openRegistryKeys.clear();
  d.fileModes.clear();
  d.calls.clear();
}

LockedDesktop lockedDesktop() {
  Desktop& d = desktop();
  return LockedDesktop{d, std::unique_lock(d.mutex)};
}

std::uintptr_t newHandle() {
  // Never reset, so a handle kept from before resetDesktop cannot alias a new object.
  static std::atomic<std::uintptr_t> next{0x1000};
  return next.fetch_add(4);
}

void recordCall(Desktop& d, std::string name, std::vector<std::int64_t> args, std::wstring text) {
  d.calls.push_back(Call{std::move(name), std::move(args), std::move(text)});
}

wchar_t foldCase(wchar_t unit) {
  if (unit >= L'a' && unit <= L'z') {
    return static_cast<wchar_t>(unit - L'a' + L'A');
  }
  if (unit < 0x80) {
    return unit;
  }
  // The plain C locale maps ASCII letters only; the UTF-8 one knows the rest of Unicode's
  // simple upper-case mappings, without changing the process's own locale.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  const auto wide = static_cast<wint_t>(unit);
  return static_cast<wchar_t>(unicode != locale_t{} ? towupper_l(wide, unicode)
                                                    : std::towupper(wide));
}

std::wstring foldCase(const std::wstring& text) {
  std::wstring folded = text;
  for (wchar_t& unit : folded) {
    unit = foldCase(unit);
  }
  return folded;
}

}  // namespace standin::detail

namespace standin {

std::int64_t handleId(const void* handle) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace standin
