// Fuzz target for the indicator's binding and show/hide rules: each input byte is one event
// (a message from the reader thread, a timer tick, a change on the desktop, a drag of the pill),
// played through the real window procedure on the stand-in desktop and compared after every
// event with the model in tests/overlay/binding_model. A divergence is reported with the
// failing prefix and a shrunk sequence, then the input is kept as a crash artifact.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "binding_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto events = binding_model::eventsFromBytes(data, size);
  if (const auto divergence = binding_model::play(events)) {
    std::fprintf(stderr, "%s", binding_model::failureReport(events, *divergence).c_str());
    std::abort();
  }
  return 0;
}
