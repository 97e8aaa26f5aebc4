// This build's host binary, started as the browser starts it. A host that cannot be started
// at all is a broken build, not a test outcome: the program stops and says why.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "support/child_process.h"

// `in` and `out` become the host's standard input and output; -1 leaves one closed.
inline ChildProcess startHost(int in, int out) {
  std::string error;
  std::optional<ChildProcess> host =
      ChildProcess::spawn({NOVRA_HOST_BINARY}, ChildSetup{in, out}, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return std::move(*host);
}

// The host with pipes on both streams.
inline PipedChild startPipedHost() {
  std::string error;
  std::optional<PipedChild> host = PipedChild::spawn({NOVRA_HOST_BINARY}, ChildSetup{}, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return std::move(*host);
}
