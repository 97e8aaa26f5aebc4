// The floor programs' channel: frames read from standard input and a fixed reply written to
// standard output with the platform's own unbuffered calls, and a buffer of their own so that
// a frame that arrives whole costs one read. Nothing of the host is used, so the floors show
// what the pipe alone costs; the frames and the reply are the shared test support's.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/frames.h"
#include "support/replies.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace floor_io {

// Up to `capacity` bytes from standard input; 0 at its end or on an error.
inline std::size_t readSome(char* into, std::size_t capacity) {
#ifdef _WIN32
  static const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  if (!ReadFile(in, into, static_cast<DWORD>(capacity), &got, nullptr)) return 0;
  return got;
#else
  const ssize_t got = read(0, into, capacity);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
#endif
}

inline bool writeAll(const char* bytes, std::size_t count) {
  while (count > 0) {
#ifdef _WIN32
    static const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD put = 0;
    if (!WriteFile(out, bytes, static_cast<DWORD>(count), &put, nullptr) || put == 0) return false;
#else
    const ssize_t wrote = write(1, bytes, count);
    if (wrote <= 0) return false;
    const auto put = static_cast<std::size_t>(wrote);
#endif
    bytes += put;
    count -= put;
  }
  return true;
}

// The reply the host gives a valid "update" while the indicator stays hidden: the same bytes.
inline bool writeReply() { return writeAll(kReplyHiddenFrame.data(), kReplyHiddenFrame.size()); }

// Frames from standard input, each a view into the reader's buffer valid until the next call.
class FrameReader {
 public:
  FrameReader() : buffer_(2 * (kMaxFrameBody + 4)) {}

  // False at the end of the input, on a read error, or for a frame above the limit.
  bool next(std::string_view& body) {
    if (!fill(4)) return false;
    const std::uint32_t count = decodeFrameLength(buffer_.data() + start_);
    if (count > kMaxFrameBody || !fill(4 + std::size_t{count})) return false;
    body = std::string_view(buffer_.data() + start_ + 4, count);
    start_ += 4 + std::size_t{count};
    return true;
  }

 private:
  // At least `wanted` unread bytes in the buffer.
  bool fill(std::size_t wanted) {
    if (end_ - start_ >= wanted) return true;
    if (buffer_.size() - start_ < wanted) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    while (end_ - start_ < wanted) {
      const std::size_t got = readSome(buffer_.data() + end_, buffer_.size() - end_);
      if (got == 0) return false;
      end_ += got;
    }
    return true;
  }

  std::vector<char> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace floor_io
