/*
 * Drives readFrame and writeFrame through in-memory streams and checks the status, the body and
 * the bytes left in the stream. A frame is four length bytes, lowest first, then that many body
 * bytes, up to 65536. The read tests fill the body beforehand where it matters, so a body left
 * alone can be told from one that was emptied. Stream buffers that fail, split input or hold back
 * unflushed output stand in where string streams cannot show the difference.
 */
#include "channel/frame.h"

#include <gtest/gtest.h>

#include <sstream>

#include "stream_fakes.h"
#include "support/frames.h"

namespace {

const std::string kUntouched = "untouched";

struct ReadCase {
  const char* name;
  std::string input;
  ReadStatus status;
  // Holds for failures too: refusing or missing the length leaves the body alone, while running
  // out of bytes inside the body empties it.
  std::string bodyAfter;
};

TEST(ReadFrame, StatusAndBodyForEachShapeOfInput) {
  const std::string full(65536, 'a');  // the largest body
  // Lengths 0, 0, 1, 0 mean 1 * 65536, and 1, 0, 1, 0 mean 65537, one too many. Texts with a NUL
  // give their size explicitly, since a plain literal would end at the NUL.
  const ReadCase cases[] = {
      {"nothing at all", "", ReadStatus::EndOfInput, kUntouched},
      {"one length byte", "\x05", ReadStatus::Failed, kUntouched},
      {"two length bytes", std::string("\x05\x00", 2), ReadStatus::Failed, kUntouched},
      {"three length bytes", std::string("\x05\x00\x00", 3), ReadStatus::Failed, kUntouched},
      {"empty body", lengthBytes(0, 0, 0, 0), ReadStatus::Ok, ""},
      {"small body", encodeFrame("hello"), ReadStatus::Ok, "hello"},
      {"body with NUL, CR, LF, SUB", encodeFrame(std::string("\0\r\n\x1a\xff", 5)), ReadStatus::Ok,
       std::string("\0\r\n\x1a\xff", 5)},
      {"body cut short", lengthBytes(0x0A, 0, 0, 0) + "123456", ReadStatus::Failed, ""},
      {"largest body", lengthBytes(0, 0, 1, 0) + full, ReadStatus::Ok, full},
      {"one byte over the limit", lengthBytes(1, 0, 1, 0) + full + "a", ReadStatus::TooLarge,
       kUntouched},
      {"top bit set is large, not negative", lengthBytes(0xFF, 0xFF, 0xFF, 0xFF) + "{}",
       ReadStatus::TooLarge, kUntouched},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    std::string body = kUntouched;
    EXPECT_EQ(readFrame(in, body), c.status);
    EXPECT_EQ(body, c.bodyAfter);
  }
}

TEST(ReadFrame, TooLargeLeavesTheAnnouncedBodyUnread) {
  // Announces 65537 bytes but supplies four, so the refusal has to come from the length alone.
  // Extracting "rest" afterwards also needs a stream that has not failed.
  std::istringstream in(lengthBytes(1, 0, 1, 0) + "rest");
  std::string body;
  ASSERT_EQ(readFrame(in, body), ReadStatus::TooLarge);
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "rest");
}

TEST(ReadFrame, FramesBackToBackAreReadInOrder) {
  std::istringstream in(encodeFrame("one") + encodeFrame("") + encodeFrame("three"));
  // The same string is reused for each read: the empty frame must clear "one", and the end of
  // input must leave "three" in place.
  std::string body;
  ASSERT_EQ(readFrame(in, body), ReadStatus::Ok);
  EXPECT_EQ(body, "one");
  ASSERT_EQ(readFrame(in, body), ReadStatus::Ok);
  EXPECT_EQ(body, "");
  ASSERT_EQ(readFrame(in, body), ReadStatus::Ok);
  EXPECT_EQ(body, "three");
  EXPECT_EQ(readFrame(in, body), ReadStatus::EndOfInput);
  EXPECT_EQ(body, "three");
}

TEST(ReadFrame, FrameSplitAcrossManyReadsIsWhole) {
  const std::string bytes = encodeFrame("{\"type\":\"hide\"}");
  std::vector<std::string> chunks;
  // One byte per chunk makes the buffer refill inside the length as well as inside the body.
  for (char c : bytes) chunks.emplace_back(1, c);
  ChunkedInput source(chunks);
  std::istream in(&source);
  std::string body;
  ASSERT_EQ(readFrame(in, body), ReadStatus::Ok);
  EXPECT_EQ(body, "{\"type\":\"hide\"}");
}

TEST(ReadFrame, ReadErrorBeforeAnyByteIsFailedNotEndOfInput) {
  // With no chunks the first refill throws. No byte arrives here or at a normal end, so the
  // stream's badbit is what tells the two apart.
  ChunkedInput source({}, /*failAtEnd=*/true);
  std::istream in(&source);
  std::string body = kUntouched;
  EXPECT_EQ(readFrame(in, body), ReadStatus::Failed);
  EXPECT_EQ(body, kUntouched);
}

TEST(ReadFrame, ReadErrorInsideABodyEmptiesIt) {
  ChunkedInput source({lengthBytes(8, 0, 0, 0), "abc"}, /*failAtEnd=*/true);
  std::istream in(&source);
  std::string body = kUntouched;
  EXPECT_EQ(readFrame(in, body), ReadStatus::Failed);
  EXPECT_EQ(body, "");
}

TEST(WriteFrame, WritesLengthLittleEndianThenBytesAndFlushes) {
  FlushRecorder sink;
  std::ostream out(&sink);
  ASSERT_TRUE(writeFrame(out, "abc"));
  // Bytes reach `flushed` by a flush alone, so finding the whole frame there, with nothing
  // pending, shows the flush came after the last byte.
  EXPECT_EQ(sink.flushed, lengthBytes(3, 0, 0, 0) + "abc");
  EXPECT_EQ(sink.pending, "");
}

TEST(WriteFrame, LimitIsInclusive) {
  const std::string largest(65536, 'x');
  std::ostringstream out;
  ASSERT_TRUE(writeFrame(out, largest));
  EXPECT_EQ(out.str(), lengthBytes(0, 0, 1, 0) + largest);

  // An oversized body is refused before its length is written; a partial frame would put the other
  // side out of step.
  std::ostringstream over;
  EXPECT_FALSE(writeFrame(over, largest + "x"));
  EXPECT_EQ(over.str(), "");
  EXPECT_TRUE(over.good());
}

TEST(WriteFrame, FailedWriteOrFlushIsReportedAndStaysFailed) {
  for (const bool failWrites : {true, false}) {
    SCOPED_TRACE(failWrites ? "write fails" : "flush fails");
    FlushRecorder sink;
    sink.failWrites = failWrites;
    // One of the two fails per pass, so the second pass shows that accepted bytes do not count as
    // success until flushed.
    sink.failFlush = !failWrites;
    std::ostream out(&sink);
    EXPECT_FALSE(writeFrame(out, "abc"));
    // The sink works again, but the stream keeps its failure.
    sink.failWrites = false;
    sink.failFlush = false;
    EXPECT_FALSE(writeFrame(out, "abc"));
  }
}

}  // namespace
