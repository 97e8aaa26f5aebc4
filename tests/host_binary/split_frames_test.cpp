// Frames that reach the host in pieces, as a pipe may deliver them: every frame read whole is
// answered once, in order, and its reply leaves the host before the next frame is complete; no
// reply comes for a frame that is not whole yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_binary.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

struct Exchange {
  std::string frame;
  std::string reply;
};

const Exchange kHide{encodeFrame(R"({"type":"hide"})"), kReplyHiddenFrame};
const Exchange kLacksFlags{encodeFrame(R"({"type":"update"})"), kReplyRefusedFrame};

class HostOverPipes {
 public:
  bool send(std::string_view bytes) { return writeAll(host_.input(), bytes); }
  bool replyWaiting(std::chrono::milliseconds within) { return readable(host_.output(), within); }
  std::string reply(std::size_t bytes) {
    std::string got;
    readExactly(host_.output(), bytes, got, 10s);
    return got;
  }
  // Closes the input; what the host still writes, and how it ends.
  std::string finish(ChildExit& exit) {
    host_.closeInput();
    bool ended = false;
    std::string rest = readToEnd(host_.output(), 10s, ended);
    exit = host_.process().wait(10s);
    if (!ended) rest += "<output did not end>";
    return rest;
  }

 private:
  PipedChild host_ = startPipedHost();
};

TEST(FramesInPieces, TwoFramesSplitAtEveryOffsetAreAnsweredInOrder) {
  const std::string input = kHide.frame + kLacksFlags.frame;
  for (std::size_t split = 0; split <= input.size(); ++split) {
    SCOPED_TRACE("split at byte " + std::to_string(split));
    HostOverPipes host;
    ASSERT_TRUE(host.send(input.substr(0, split)));
    if (split >= kHide.frame.size()) {
      EXPECT_EQ(host.reply(kHide.reply.size()), kHide.reply);
    }
    if (split < input.size()) {
      EXPECT_FALSE(host.replyWaiting(20ms)) << "a reply to a frame that is not whole";
    }
    ASSERT_TRUE(host.send(input.substr(split)));
    ChildExit exit;
    const std::string rest = host.finish(exit);
    EXPECT_EQ(rest,
              split >= kHide.frame.size() ? kLacksFlags.reply : kHide.reply + kLacksFlags.reply);
    EXPECT_TRUE(exit.exitedWithZero()) << exit;
    if (HasFailure())
      break;  // one failing split tells it; the others would each wait out the limit
  }
}

TEST(FramesInPieces, OneByteAtATimeEachReplyFollowsTheFramesLastByte) {
  const std::vector<Exchange> exchanges = {
      kHide,
      {encodeFrame(""), kReplyRefusedFrame},
      {encodeFrame(R"({"recording":true,"type":"update","targetTabActive":false,)"
                   R"("targetWindowFocused":true})"),
       kReplyHiddenFrame},
      kLacksFlags,
  };
  HostOverPipes host;
  for (std::size_t i = 0; i < exchanges.size(); ++i) {
    const std::string& bytes = exchanges[i].frame;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      SCOPED_TRACE("frame " + std::to_string(i) + ", byte " + std::to_string(at));
      ASSERT_TRUE(host.send(bytes.substr(at, 1)));
      if (at + 1 < bytes.size()) {
        ASSERT_FALSE(host.replyWaiting(1ms)) << "a reply to a frame that is not whole";
      }
    }
    EXPECT_EQ(host.reply(exchanges[i].reply.size()), exchanges[i].reply) << "frame " << i;
  }
  ChildExit exit;
  EXPECT_EQ(host.finish(exit), "");
  EXPECT_TRUE(exit.exitedWithZero()) << exit;
}

}  // namespace
