// Stream buffers that fail, deliver input in chunks, or tell flushed output apart from
// buffered output: what the channel's tests need beyond string streams.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

// Delivers `chunks` one per refill, then ends; optionally fails (as a read error) instead of
// ending. `onRefill(i)` runs before chunk i is handed out.
class ChunkedInput : public std::streambuf {
 public:
  explicit ChunkedInput(std::vector<std::string> chunks, bool failAtEnd = false)
      : chunks_(std::move(chunks)), failAtEnd_(failAtEnd) {}

  std::function<void(std::size_t)> onRefill;
  std::size_t chunksHandedOut() const { return next_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (next_ < chunks_.size()) {
      if (onRefill) onRefill(next_);
      std::string& chunk = chunks_[next_++];
      if (chunk.empty()) continue;
      setg(chunk.data(), chunk.data(), chunk.data() + chunk.size());
      return traits_type::to_int_type(*gptr());
    }
    // A stream buffer reports a read error by throwing; the stream turns it into badbit.
    if (failAtEnd_) throw std::runtime_error("read error");
    return traits_type::eof();
  }

 private:
  std::vector<std::string> chunks_;
  bool failAtEnd_;
  std::size_t next_ = 0;
};

// Keeps what was written in `pending` until a flush moves it to `flushed`. Can be told to
// fail writes or flushes.
class FlushRecorder : public std::streambuf {
 public:
  std::string pending;
  std::string flushed;
  bool failWrites = false;
  bool failFlush = false;
  int flushes = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (failWrites) return 0;
    pending.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (failWrites) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    ++flushes;
    if (failFlush) return -1;
    flushed += pending;
    pending.clear();
    return 0;
  }
};

// Four length bytes as written, for lengths a test spells out byte by byte.
inline std::string lengthBytes(unsigned char b0, unsigned char b1, unsigned char b2,
                               unsigned char b3) {
  return std::string{static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2),
                     static_cast<char>(b3)};
}
