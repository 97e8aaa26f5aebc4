// A long run of the host over pipes: frames of mixed valid, invalid and empty bodies (now and
// then one of the largest size), written by one thread while this one checks every reply
// against the one its frame must get, in order, as it arrives; nothing is kept beyond the
// reply at hand. At the end the output must end with no further byte and the host exit with
// code 0. Prints the host's peak resident set after the first frame, after 1,000 frames and
// after the last, and from getrusage at its exit; with --check-memory, a peak that grows by
// more than 4 MiB between 1,000 frames and the last fails the run.
//   host_long_run [--frames N] [--check-memory]
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host_binary.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

struct Sample {
  std::string frame;  // the frame as written
  bool accepted;      // whether its body is a valid state message
};

std::vector<Sample> makeSamples() {
  const auto sample = [](std::string body, bool accepted) {
    return Sample{encodeFrame(body), accepted};
  };
  return {
      sample(R"({"type":"hide"})", true),
      sample(
          R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true})",
          true),
      sample(
          R"({"targetWindowFocused":false,"type":"update","recording":true,"targetTabActive":false})",
          true),
      sample(" {\"extra\":[{\"a\":null},-1.5e3,\"\\u00e9\"],\"type\":\"hide\"}\n", true),
      sample("", false),
      sample("{}", false),
      sample(R"({"type":"update","recording":true})", false),
      sample(R"({"type":"hide",})", false),
      sample(R"({"type":"Hide"})", false),
      sample(std::string("\x00\xff{\"type\":", 10), false),
      sample(R"({"type":"hide"}{"type":"hide"})", false),
      sample("[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]", false),
  };
}

// The largest bodies the host takes, a valid and an invalid one; they come early, so the peak
// after 1,000 frames already holds a body buffer of the largest size.
std::vector<Sample> makeLargeSamples() {
  const std::string head = R"({"type":"hide","pad":")";
  std::string valid = head + std::string(65536 - head.size() - 2, 'a') + "\"}";
  return {Sample{encodeFrame(valid), true}, Sample{encodeFrame(std::string(65536, '[')), false}};
}

const std::vector<Sample> kSamples = makeSamples();
const std::vector<Sample> kLarge = makeLargeSamples();

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// Both threads work out the frame of every index by themselves; nothing passes between them.
const Sample& sampleAt(std::uint64_t index) {
  const std::uint64_t inCycle = index % 250000;
  if (inCycle == 500 || inCycle == 501) return kLarge[inCycle - 500];
  return kSamples[mix(index) % kSamples.size()];
}

void writeFrames(int fd, std::uint64_t count) {
  std::string batch;
  batch.reserve(1 << 17);
  for (std::uint64_t i = 0; i < count; ++i) {
    batch += sampleAt(i).frame;
    if (batch.size() >= (1 << 16)) {
      if (!writeAll(fd, batch)) return;  // the host has gone; the reader reports it
      batch.clear();
    }
  }
  writeAll(fd, batch);
}

// Replies read through a buffer of its own, so that a reply costs no system call of its own.
class ReplyReader {
 public:
  explicit ReplyReader(int fd) : fd_(fd) {}

  // The next `count` bytes, or false when the output ends or stays silent for 10 s.
  bool take(std::size_t count, std::string_view& bytes) {
    if (end_ - begin_ < count) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      while (end_ < count) {
        if (!readable(fd_, 10s)) return false;
        const ssize_t got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got <= 0) return false;
        end_ += static_cast<std::size_t>(got);
      }
    }
    bytes = std::string_view(buffer_.data() + begin_, count);
    begin_ += count;
    return true;
  }

 private:
  int fd_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (value >= 0x20 && value < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(value));
      out += hex;
    }
  }
  return out;
}

int fail(ChildProcess& host, const std::string& why) {
  std::printf("FAILED: %s\n", why.c_str());
  host.wait(0ms);  // kills it if it still runs, which also ends the writer
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t frames = 1000000;
  bool checkMemory = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--check-memory") == 0) {
      checkMemory = true;
    } else {
      std::fprintf(stderr, "usage: host_long_run [--frames N] [--check-memory]\n");
      return 2;
    }
  }
  if (frames < 1000) frames = 1000;

  const std::string& accepted = kReplyHiddenFrame;
  const std::string& rejected = kReplyRefusedFrame;
  PipedChild piped = startPipedHost();
  ChildProcess& host = piped.process();

  const auto started = std::chrono::steady_clock::now();
  std::thread writer(writeFrames, piped.input(), frames);
  ReplyReader replies(piped.output());
  std::int64_t peakAfterFirst = -1;
  std::int64_t peakAfter1000 = -1;
  std::uint64_t acceptedCount = 0;
  int result = 0;
  for (std::uint64_t i = 0; i < frames && result == 0; ++i) {
    const bool valid = sampleAt(i).accepted;
    const std::string& expected = valid ? accepted : rejected;
    std::string_view got;
    if (!replies.take(expected.size(), got)) {
      result = fail(host, "no reply to frame " + std::to_string(i));
    } else if (got != expected) {
      result = fail(host, "frame " + std::to_string(i) + ": expected " + printable(expected) +
                              ", got " + printable(got));
    }
    acceptedCount += valid ? 1 : 0;
    if (i == 0) peakAfterFirst = procStatusKb(host.pid(), "VmHWM");
    if (i == 999) peakAfter1000 = procStatusKb(host.pid(), "VmHWM");
  }
  const std::int64_t peakAtEnd = procStatusKb(host.pid(), "VmHWM");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (result != 0) {
    writer.join();
    return result;
  }
  writer.join();
  piped.closeInput();

  bool ended = false;
  const std::string extra = readToEnd(piped.output(), 10s, ended);
  rusage usage{};
  const ChildExit exit = host.wait(10s, &usage);

  std::printf("frames: %llu\n", static_cast<unsigned long long>(frames));
  std::printf("accepted: %llu\nrejected: %llu\n", static_cast<unsigned long long>(acceptedCount),
              static_cast<unsigned long long>(frames - acceptedCount));
  std::printf("seconds: %.1f\n", seconds);
  std::printf("frames per second: %.0f\n", static_cast<double>(frames) / seconds);
  std::printf("peak RSS after 1 frame: %lld kB\n", static_cast<long long>(peakAfterFirst));
  std::printf("peak RSS after 1000 frames: %lld kB\n", static_cast<long long>(peakAfter1000));
  std::printf("peak RSS after %llu frames: %lld kB\n", static_cast<unsigned long long>(frames),
              static_cast<long long>(peakAtEnd));
  std::printf("peak RSS at exit (getrusage): %ld kB\n", usage.ru_maxrss);
  std::printf("exit: %s\n", exit.exitedWithZero() ? "code 0" : "not code 0");

  if (!extra.empty() || !ended) {
    std::printf("FAILED: %zu bytes after the last reply%s\n", extra.size(),
                ended ? "" : ", and the output did not end");
    return 1;
  }
  if (!exit.exitedWithZero()) {
    std::printf("FAILED: the host did not exit with code 0\n");
    return 1;
  }
  // Growth by more than 4 MiB over 999,000 frames would be more than 4 bytes kept per frame.
  if (checkMemory && (peakAfter1000 < 0 || peakAtEnd - peakAfter1000 > 4096)) {
    std::printf("FAILED: the peak resident set grew from %lld kB to %lld kB\n",
                static_cast<long long>(peakAfter1000), static_cast<long long>(peakAtEnd));
    return 1;
  }
  return 0;
}
