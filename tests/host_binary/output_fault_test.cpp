// The host's standard output closed by the other side, before the first reply or after some:
// the reply cannot be written, the reader loop ends and the process exits with code 0, while
// its input is still open. Writing to a pipe whose reader has gone raises SIGPIPE on Linux; the
// host must not die of it.
#include <gtest/gtest.h>

#include <string>

#include "host_binary.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

const std::string kHide = encodeFrame(R"({"type":"hide"})");

TEST(OutputGone, ReaderGoneAfterSomeRepliesEndsTheHostWithZero) {
  for (const int repliesBefore : {0, 1, 5}) {
    SCOPED_TRACE(std::to_string(repliesBefore) + " replies read before the reader went");
    PipedChild host = startPipedHost();

    for (int i = 0; i < repliesBefore; ++i) {
      ASSERT_TRUE(writeAll(host.input(), kHide));
      std::string reply;
      ASSERT_TRUE(readExactly(host.output(), kReplyHiddenFrame.size(), reply, 10s));
      EXPECT_EQ(reply, kReplyHiddenFrame);
    }
    host.closeOutput();
    // The reply to this frame has nowhere to go. Input stays open: only the failed write can
    // end the loop.
    ASSERT_TRUE(writeAll(host.input(), kHide));
    const ChildExit exit = host.process().wait(10s);
    EXPECT_TRUE(exit.exitedWithZero()) << exit;
  }
}

TEST(OutputGone, ClosedOutputDescriptorEndsTheHostWithZero) {
  Pipe in = makePipe();
  ChildProcess host = startHost(in.read.get(), -1);
  in.read.close();
  ASSERT_TRUE(writeAll(in.write.get(), kHide + kHide));
  const ChildExit exit = host.wait(10s);
  EXPECT_TRUE(exit.exitedWithZero()) << exit;
}

}  // namespace
