#include "host_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "main/overlay_host.h"
#include "standin/desktop.h"
#include "support/child_process.h"

HostRun runHost(const HostSetup& setup, const std::string& input) {
  Pipe in = makePipe();
  Pipe out = makePipe();
  Pipe report = makePipe();
  if (in.read.get() < 0 || out.read.get() < 0 || report.read.get() < 0) {
    ADD_FAILURE() << "no pipes for the host";
    return {};
  }
  ChildProcess child = ChildProcess::forkRunning(ChildSetup{in.read.get(), out.write.get()}, [&] {
    in.write.close();
    out.read.close();
    report.read.close();
    standin::resetDesktop();
    setup.arrange();
    std::vector<char*> argv;
    for (const std::string& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int code = runOverlayHost(static_cast<int>(setup.args.size()), argv.data());
    std::cout.flush();
    close(1);
    std::ostringstream text;
    setup.report(text);
    writeAll(report.write.get(), text.str());
    return code;
  });
  in.read.close();
  out.write.close();
  report.write.close();

  // The inputs are far smaller than a pipe holds, so this write never waits on the host; a
  // host that fails at start-up exits without reading, and then the write fails.
  const Deadline deadline = deadlineIn(setup.limit);
  writeAll(in.write.get(), input);
  in.write.close();
  HostRun run;
  bool ended = false;
  run.output = readToEnd(out.read.get(), deadline, ended);
  const char* waitedFor = nullptr;
  if (!ended) {
    waitedFor = "its standard output to close after its input had closed";
  } else {
    run.report = readToEnd(report.read.get(), deadline, ended);
    if (!ended) waitedFor = "the desktop's report after its output had closed";
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  const ChildExit exit = child.wait(waitedFor != nullptr ? 0ms : std::max(left, 0ms));
  if (waitedFor == nullptr && exit.way == ChildExit::Way::Killed) {
    waitedFor = "it to exit after its report";
  }
  if (waitedFor != nullptr) {
    ADD_FAILURE() << "the host hung: waited " << setup.limit.count() << " ms for " << waitedFor
                  << ", then killed it";
    return run;
  }
  if (exit.way == ChildExit::Way::Exited) run.exitCode = exit.value;
  return run;
}
