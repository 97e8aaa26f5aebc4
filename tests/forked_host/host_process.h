// Runs the whole host, runOverlayHost with its reader thread and message loop, in a child
// process whose standard input and output are pipes, on a stand-in desktop the test arranges.
// What the child's desktop saw comes back as a report the test writes in the child. A host that
// does not finish within a limit is killed, and the run fails the test that started it, saying
// what it waited for.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct HostRun {
  int exitCode = -1;   // -1 when the child did not exit normally, or hung
  std::string output;  // all the host wrote to standard output
  std::string report;  // what `report` wrote in the child after the host returned
};

struct HostSetup {
  std::function<void()> arrange = [] {};
  std::function<void(std::ostream&)> report = [](std::ostream&) {};
  std::vector<std::string> args{"novra-overlay"};
  // A run on the stand-in takes well under a second, even under the sanitizers; a host that
  // has not finished in this time hangs.
  std::chrono::milliseconds limit = std::chrono::seconds(10);
};

// Writes `input` to the host's standard input, closes it, and collects everything.
HostRun runHost(const HostSetup& setup, const std::string& input);
