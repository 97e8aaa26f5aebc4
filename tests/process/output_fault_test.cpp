// The host's standard output closed by the other side, before the first reply or after some:
// the reply cannot be written, the reader loop ends and the process exits with code 0, while
// its input is still open. Writing to a pipe whose reader has gone raises SIGPIPE on Linux; the
// host must not die of it.
#include <gtest/gtest.h>

#include <string>

#include "host_child.h"

namespace {

const std::string kHide = frame(R"({"type":"hide"})");

TEST(OutputGone, ReaderGoneAfterSomeRepliesEndsTheHostWithZero) {
  for (const int repliesBefore : {0, 1, 5}) {
    SCOPED_TRACE(std::to_string(repliesBefore) + " replies read before the reader went");
    Pipe in = makePipe();
    Pipe out = makePipe();
    HostChild host = HostChild::start(in.read.get(), out.write.get());
    in.read.close();
    out.write.close();

    for (int i = 0; i < repliesBefore; ++i) {
      ASSERT_TRUE(writeAll(in.write.get(), kHide));
      std::string reply;
      ASSERT_TRUE(readExactly(out.read.get(), 4 + kAccepted.size(), reply, 10s));
      EXPECT_EQ(reply, frame(kAccepted));
    }
    out.read.close();
    // The reply to this frame has nowhere to go. Input stays open: only the failed write can
    // end the loop.
    ASSERT_TRUE(writeAll(in.write.get(), kHide));
    const HostExit exit = host.wait(10s);
    EXPECT_TRUE(exit.exitedWithZero()) << exit;
  }
}

TEST(OutputGone, ClosedOutputDescriptorEndsTheHostWithZero) {
  Pipe in = makePipe();
  HostChild host = HostChild::start(in.read.get(), -1);
  in.read.close();
  ASSERT_TRUE(writeAll(in.write.get(), kHide + kHide));
  const HostExit exit = host.wait(10s);
  EXPECT_TRUE(exit.exitedWithZero()) << exit;
}

}  // namespace
