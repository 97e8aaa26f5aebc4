#include "host_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "main/overlay_host.h"
#include "standin/desktop.h"

namespace {

std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

HostRun runHost(const HostSetup& setup, const std::string& input) {
  int in[2], out[2], rep[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(rep) != 0) return {};
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(in[1]);
    close(out[0]);
    close(rep[0]);
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(out[1]);
    standin::resetDesktop();
    setup.arrange();
    std::vector<char*> argv;
    for (const std::string& a : setup.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int code = runOverlayHost(static_cast<int>(setup.args.size()), argv.data());
    std::cout.flush();
    close(1);
    std::ostringstream report;
    setup.report(report);
    writeAll(rep[1], report.str());
    _exit(code);
  }
  close(in[0]);
  close(out[1]);
  close(rep[1]);
  // A host that fails at start-up exits without reading: the write must fail, not kill us.
  signal(SIGPIPE, SIG_IGN);
  writeAll(in[1], input);
  close(in[1]);
  HostRun run;
  run.output = readAll(out[0]);
  run.report = readAll(rep[0]);
  close(out[0]);
  close(rep[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}
