// Standard input that fails instead of ending. Descriptors that refuse to be read (a directory,
// a closed descriptor, one open for writing only) fail the very first read; a terminal whose
// other side has closed delivers what it holds and then fails with EIO. Either way the host
// answers the frames it read whole, nothing else, and exits with code 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "host_binary.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

const std::string kHide = encodeFrame(R"({"type":"hide"})");
const std::string kEmpty = encodeFrame("");

struct Terminal {
  Fd controller;  // the side the host reads
  Fd device;      // the side the test writes and then closes
};

// A pseudo-terminal in raw mode, so that every byte passes unchanged.
Terminal openTerminal() {
  Terminal terminal;
  terminal.controller = Fd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.controller.get() < 0 || grantpt(terminal.controller.get()) != 0 ||
      unlockpt(terminal.controller.get()) != 0) {
    return {};
  }
  terminal.device = Fd(open(ptsname(terminal.controller.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios mode{};
  if (terminal.device.get() < 0 || tcgetattr(terminal.device.get(), &mode) != 0) return {};
  cfmakeraw(&mode);
  if (tcsetattr(terminal.device.get(), TCSANOW, &mode) != 0) return {};
  return terminal;
}

// What the table below relies on: once the device side is closed, reading the controller gives
// the bytes still held and then a read error, not the end of input.
bool closedTerminalFailsWithEio() {
  Terminal terminal = openTerminal();
  if (terminal.device.get() < 0 || !writeAll(terminal.device.get(), "ab")) return false;
  terminal.device.close();
  char bytes[4];
  if (read(terminal.controller.get(), bytes, sizeof bytes) != 2) return false;
  return read(terminal.controller.get(), bytes, sizeof bytes) == -1 && errno == EIO;
}

TEST(InputFails, UnreadableInputEndsTheHostWithZeroAndNoOutput) {
  struct Case {
    const char* name;
    Fd input;
  };
  Case cases[] = {
      {"a directory", Fd(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC))},
      {"a closed descriptor", Fd()},
      {"a descriptor open for writing only", Fd(open("/dev/null", O_WRONLY | O_CLOEXEC))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe out = makePipe();
    ChildProcess host = startHost(c.input.get(), out.write.get());
    out.write.close();
    const ChildExit exit = host.wait(10s);
    EXPECT_TRUE(exit.exitedWithZero()) << exit;
    bool ended = false;
    EXPECT_EQ(readToEnd(out.read.get(), 1s, ended), "");
    EXPECT_TRUE(ended);
  }
}

TEST(InputFails, ReadErrorAnswersOnlyTheFramesReadWhole) {
  ASSERT_TRUE(closedTerminalFailsWithEio())
      << "a closed terminal does not fail with EIO here, so this would test the end of input";
  struct Case {
    const char* name;
    std::string before;  // what arrives before the read error
    std::string replies;
  };
  const Case cases[] = {
      {"nothing", "", ""},
      {"two whole frames", kHide + kEmpty, kReplyHiddenFrame + kReplyRefusedFrame},
      {"a frame and two length bytes", kHide + std::string("\x05\x00", 2), kReplyHiddenFrame},
      {"a frame and half a body", kHide + kHide.substr(0, 10), kReplyHiddenFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal terminal = openTerminal();
    ASSERT_GE(terminal.device.get(), 0);
    Pipe out = makePipe();
    ChildProcess host = startHost(terminal.controller.get(), out.write.get());
    terminal.controller.close();
    out.write.close();
    ASSERT_TRUE(writeAll(terminal.device.get(), c.before));
    terminal.device.close();

    bool ended = false;
    EXPECT_EQ(readToEnd(out.read.get(), 10s, ended), c.replies);
    EXPECT_TRUE(ended);
    const ChildExit exit = host.wait(10s);
    EXPECT_TRUE(exit.exitedWithZero()) << exit;
  }
}

}  // namespace
