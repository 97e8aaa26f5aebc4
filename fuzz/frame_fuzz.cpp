// Fuzz target for readFrame over an arbitrary input stream. The first input byte shapes the
// stream: bits 0 to 2 give the size of the pieces it delivers the rest in (0: all at once), bit
// 3 makes it end with a read error instead of the end of input. Frames are read until a status
// other than Ok, each checked against what the bytes announce: the status, the body (exactly the
// announced bytes after Ok, emptied after a short body, untouched otherwise), the frame written
// back being the same bytes, and at the end the bytes left in the stream being exactly those the
// reads had no reason to take.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

#include "channel/frame.h"
#include "fuzz_check.h"
#include "support/frames.h"

namespace {

// Hands its bytes out in pieces of a fixed size, then ends or fails. A stream buffer reports a
// read error by throwing; the stream turns that into its bad flag.
class PieceInput : public std::streambuf {
 public:
  PieceInput(std::string_view bytes, std::size_t piece, bool failAtEnd)
      : bytes_(bytes),
        piece_(piece == 0 ? std::max<std::size_t>(bytes.size(), 1) : piece),
        failAtEnd_(failAtEnd) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (next_ == bytes_.size()) {
      if (failAtEnd_) throw std::runtime_error("read error");
      return traits_type::eof();
    }
    char* const begin = bytes_.data() + next_;
    next_ = std::min(bytes_.size(), next_ + piece_);
    setg(begin, begin, bytes_.data() + next_);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  bool failAtEnd_;
  std::size_t next_ = 0;
};

// Everything the stream buffer still holds or can still deliver.
std::string drain(std::streambuf& source) {
  std::string rest;
  try {
    for (auto c = source.sbumpc(); c != std::streambuf::traits_type::eof(); c = source.sbumpc()) {
      rest.push_back(static_cast<char>(c));
    }
  } catch (const std::runtime_error&) {
    // The read error at the end: all bytes before it have been taken.
  }
  return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] & 0x07u;
  const bool failAtEnd = (data[0] & 0x08u) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  PieceInput source(bytes, piece, failAtEnd);
  std::istream in(&source);
  std::size_t at = 0;  // the first byte the next frame starts at
  for (int frame = 0;; ++frame) {
    const std::string before = "held before read " + std::to_string(frame);
    std::string body = before;
    const ReadStatus status = readFrame(in, body);
    const std::size_t left = bytes.size() - at;

    if (left == 0) {
      FUZZ_REQUIRE(status == (failAtEnd ? ReadStatus::Failed : ReadStatus::EndOfInput));
      FUZZ_REQUIRE(body == before);
      break;
    }
    if (left < 4) {
      FUZZ_REQUIRE(status == ReadStatus::Failed);
      FUZZ_REQUIRE(body == before);
      at = bytes.size();
      break;
    }
    const std::uint32_t length = decodeFrameLength(bytes.data() + at);
    if (length > kMaxMessageBytes) {
      FUZZ_REQUIRE(status == ReadStatus::TooLarge);
      FUZZ_REQUIRE(body == before);
      at += 4;  // the announced body stays in the stream
      break;
    }
    if (left - 4 < length) {
      FUZZ_REQUIRE(status == ReadStatus::Failed);
      FUZZ_REQUIRE(body.empty());
      at = bytes.size();
      break;
    }
    FUZZ_REQUIRE(status == ReadStatus::Ok);
    FUZZ_REQUIRE(body == bytes.substr(at + 4, length));
    std::ostringstream echo;
    FUZZ_REQUIRE(writeFrame(echo, body));
    FUZZ_REQUIRE(echo.str() == bytes.substr(at, 4 + std::size_t{length}));
    at += 4 + std::size_t{length};
  }
  FUZZ_REQUIRE(drain(source) == bytes.substr(at));
  return 0;
}
