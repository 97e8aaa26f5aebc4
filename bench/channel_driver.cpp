// Drives programs that speak the host's channel, the way the browser does: each program is
// started with pipes on its standard input and output (standard error goes nowhere), sent
// frames, and its replies read back. Programs are run turn about, round after round, so a drift
// in the machine's speed falls on all of them alike. One JSON object a program goes to standard
// output.
//
//   channel_driver roundtrip COUNT ROUNDS [options] PROGRAM...
//       COUNT round trips per program in all (split over ROUNDS starts): one frame written,
//       its reply awaited, again and again. Messages per second, median and 99th percentile.
//   channel_driver startup RUNS [options] PROGRAM...
//       RUNS starts per program: the time from the start of the process to its first reply.
//   channel_driver memory [options] PROGRAM...
//       Peak resident memory (VmHWM) once the program has answered its first frame and then
//       sat idle for half a second, from /proc.
//
//   PROGRAM is NAME=COMMAND, the command's words separated by commas.
//   --prelude FILE      frames (a file of whole frames) sent, and answered, before timing
//   --message FILE      the body sent in each timed round trip (default: the typical update)
//   --browser COMMAND   a program started first and kept running throughout (commas again):
//                       the browser window under Wine; its first line must say it is in front
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/frames.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTypicalUpdate =
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true})";
constexpr int kWarmUpTrips = 200;
// A program that has not answered, or not ended after its input closed, in this time hangs;
// a first start under Wine with no wineserver running takes a few seconds.
constexpr std::chrono::milliseconds kAnswerLimit = 30s;
constexpr int kAnswerLimitSeconds = 30;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "channel_driver: %s\n", why.c_str());
  std::exit(1);
}

std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string word; std::getline(in, word, ',');) words.push_back(word);
  return words;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Kills the program a read has waited on for kAnswerLimit, so that the read ends and the
// driver fails instead of hanging. The reads block without a deadline of their own because
// waiting through poll() first would add a system call to every round trip measured (about
// 2 µs here, an eighth of the plain floor's median). Each read costs it two relaxed stores.
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog* const watchdog = new Watchdog;  // never destroyed: its thread runs to exit
    return *watchdog;
  }
  void reading(pid_t group) {
    group_.store(group, std::memory_order_relaxed);
    reads_.fetch_add(1, std::memory_order_relaxed);
  }
  void idle() { group_.store(0, std::memory_order_relaxed); }
  bool fired() const { return fired_.load(); }

 private:
  Watchdog() {
    std::thread([this] { watch(); }).detach();
  }
  void watch() {
    std::uint64_t lastReads = 0;
    int quietSeconds = 0;
    for (;;) {
      std::this_thread::sleep_for(1s);
      const pid_t group = group_.load(std::memory_order_relaxed);
      const std::uint64_t reads = reads_.load(std::memory_order_relaxed);
      if (group == 0 || reads != lastReads) {
        lastReads = reads;
        quietSeconds = 0;
      } else if (++quietSeconds >= kAnswerLimitSeconds) {
        fired_ = true;
        ::kill(-group, SIGKILL);
        quietSeconds = 0;
      }
    }
  }
  std::atomic<pid_t> group_{0};
  std::atomic<std::uint64_t> reads_{0};
  std::atomic<bool> fired_{false};
};

// A child process with pipes on its standard input and output; standard error goes nowhere.
// It runs in a process group of its own, so that a launcher (cmake/wine-run) and the Windows
// program it starts are ended together.
class Child {
 public:
  explicit Child(const std::vector<std::string>& command)
      : started_(Clock::now()), child_(start(command)) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { finish(); }

  void send(std::string_view bytes) {
    if (!writeAll(child_.input(), bytes)) fail("the program stopped reading");
  }

  // The body of the next reply frame.
  std::string_view reply() {
    fill(4);
    const std::uint32_t count = decodeFrameLength(buffer_.data() + start_);
    fill(4 + std::size_t{count});
    const std::string_view body(buffer_.data() + start_ + 4, count);
    start_ += 4 + std::size_t{count};
    return body;
  }

  // One line of text output (for the browser window program).
  std::string line() {
    for (;;) {
      const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(start_);
      const auto end = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
      const auto newline = std::find(begin, end, '\n');
      if (newline != end) {
        std::string text(begin, newline);
        start_ += text.size() + 1;
        return text;
      }
      fill(end_ - start_ + 1);
    }
  }

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }

  // Closes the input, the end of the channel, and waits for the program to end.
  int finish() {
    if (pid_ <= 0) return status_;
    child_.closeInput();
    child_.closeOutput();
    const ChildExit exit = child_.process().wait(kAnswerLimit);
    if (exit.way == ChildExit::Way::Killed) fail("a program still ran 30 s after its input closed");
    pid_ = 0;
    status_ = exit.way == ChildExit::Way::Exited ? exit.value : -1;
    return status_;
  }

 private:
  static PipedChild start(const std::vector<std::string>& command) {
    std::string error;
    ChildSetup setup;
    setup.quiet = true;
    setup.ownGroup = true;
    std::optional<PipedChild> child = PipedChild::spawn(command, setup, error);
    if (!child) fail(error);
    return std::move(*child);
  }

  void fill(std::size_t wanted) {
    if (end_ - start_ >= wanted) return;
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    Watchdog& watchdog = Watchdog::instance();
    while (end_ < wanted) {
      watchdog.reading(pid_);
      const ssize_t n = read(child_.output(), buffer_.data() + end_, buffer_.size() - end_);
      watchdog.idle();
      if (n < 0 && errno == EINTR) continue;
      if (watchdog.fired()) fail("no reply within 30 s; killed the program");
      if (n <= 0) fail("the program ended without replying");
      end_ += static_cast<std::size_t>(n);
    }
  }

  Clock::time_point started_;
  PipedChild child_;
  pid_t pid_ = child_.process().pid();
  int status_ = -1;
  std::vector<char> buffer_ = std::vector<char>(1 << 17);
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

struct Program {
  std::string name;
  std::vector<std::string> command;
  std::vector<double> samples;  // microseconds, or kilobytes for memory
  double busySeconds = 0;
  std::size_t trips = 0;
  std::map<std::string, std::size_t> replies;
};

struct Options {
  std::string prelude;
  std::string message = encodeFrame(kTypicalUpdate);
  std::vector<std::string> browser;
  std::vector<Program> programs;
};

Options parseOptions(int argc, char** argv, int first) {
  Options options;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--prelude" || arg == "--message" || arg == "--browser") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--prelude") options.prelude = readFile(value);
      if (arg == "--message") options.message = encodeFrame(readFile(value));
      if (arg == "--browser") options.browser = splitCommas(value);
      continue;
    }
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos) fail("not NAME=COMMAND: " + arg);
    options.programs.push_back(
        Program{arg.substr(0, equals), splitCommas(arg.substr(equals + 1)), {}, 0, 0, {}});
  }
  if (options.programs.empty()) fail("no program given");
  return options;
}

// Sends the prelude's frames one at a time, each answered before the next.
void sendPrelude(Child& child, const std::string& prelude) {
  std::size_t at = 0;
  while (at + 4 <= prelude.size()) {
    const std::uint32_t count = decodeFrameLength(prelude.data() + at);
    child.send(std::string_view(prelude).substr(at, 4 + std::size_t{count}));
    child.reply();
    at += 4 + std::size_t{count};
  }
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto rank =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void printReplies(const Program& program) {
  std::printf(",\"replies\":{");
  bool first = true;
  for (const auto& [text, count] : program.replies) {
    std::printf("%s%s:%zu", first ? "" : ",", jsonString(text).c_str(), count);
    first = false;
  }
  std::printf("}");
}

void roundTrips(Options& options, std::size_t count, std::size_t rounds) {
  const std::size_t perRound = count / rounds;
  for (std::size_t round = 0; round < rounds; ++round) {
    for (Program& program : options.programs) {
      Child child(program.command);
      sendPrelude(child, options.prelude);
      for (int i = 0; i < kWarmUpTrips; ++i) {
        child.send(options.message);
        child.reply();
      }
      const Clock::time_point begin = Clock::now();
      for (std::size_t i = 0; i < perRound; ++i) {
        const Clock::time_point sent = Clock::now();
        child.send(options.message);
        const std::string_view reply = child.reply();
        const Clock::time_point answered = Clock::now();
        program.samples.push_back(
            std::chrono::duration<double, std::micro>(answered - sent).count());
        ++program.replies[std::string(reply)];
      }
      program.busySeconds += std::chrono::duration<double>(Clock::now() - begin).count();
      program.trips += perRound;
      if (child.finish() != 0) fail(program.name + " did not end with exit code 0");
    }
  }
  for (const Program& program : options.programs) {
    std::printf(
        "{\"name\":%s,\"trips\":%zu,\"messages_per_second\":%.1f,\"median_us\":%.2f,"
        "\"p99_us\":%.2f",
        jsonString(program.name).c_str(), program.trips,
        static_cast<double>(program.trips) / program.busySeconds, percentile(program.samples, 0.5),
        percentile(program.samples, 0.99));
    printReplies(program);
    std::printf("}\n");
  }
}

void startups(Options& options, std::size_t runs) {
  for (std::size_t run = 0; run < runs; ++run) {
    for (Program& program : options.programs) {
      Child child(program.command);
      child.send(options.message);
      const std::string_view reply = child.reply();
      program.samples.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - child.started()).count());
      ++program.replies[std::string(reply)];
      if (child.finish() != 0) fail(program.name + " did not end with exit code 0");
    }
  }
  for (const Program& program : options.programs) {
    std::printf("{\"name\":%s,\"runs\":%zu,\"median_ms\":%.3f,\"min_ms\":%.3f,\"max_ms\":%.3f",
                jsonString(program.name).c_str(), program.samples.size(),
                percentile(program.samples, 0.5), percentile(program.samples, 0.0),
                percentile(program.samples, 1.0));
    printReplies(program);
    std::printf("}\n");
  }
}

void memory(Options& options) {
  for (Program& program : options.programs) {
    Child child(program.command);
    sendPrelude(child, options.prelude);
    child.send(options.message);
    ++program.replies[std::string(child.reply())];
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long peak = static_cast<long>(procStatusKb(child.pid(), "VmHWM"));
    const long resident = static_cast<long>(procStatusKb(child.pid(), "VmRSS"));
    std::string name;
    std::ifstream("/proc/" + std::to_string(child.pid()) + "/comm") >> name;
    if (child.finish() != 0) fail(program.name + " did not end with exit code 0");
    std::printf("{\"name\":%s,\"process\":%s,\"vm_hwm_kb\":%ld,\"vm_rss_kb\":%ld",
                jsonString(program.name).c_str(), jsonString(name).c_str(), peak, resident);
    printReplies(program);
    std::printf("}\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: see the head of channel_driver.cpp");
  const std::string mode = argv[1];
  const int first = mode == "roundtrip" ? 4 : mode == "startup" ? 3 : 2;
  if (argc <= first) fail("no program given");
  Options options = parseOptions(argc, argv, first);

  // The browser window keeps running while every program is measured.
  std::unique_ptr<Child> browser;
  if (!options.browser.empty()) {
    browser = std::make_unique<Child>(options.browser);
    const std::string ready = browser->line();
    if (ready.find("\"foreground\":true") == std::string::npos)
      fail("the browser window is not in front: " + ready);
  }

  if (mode == "roundtrip") {
    const auto count = std::strtoull(argv[2], nullptr, 10);
    const auto rounds = std::strtoull(argv[3], nullptr, 10);
    if (count == 0 || rounds == 0 || count < rounds) fail("bad COUNT or ROUNDS");
    roundTrips(options, count, rounds);
  } else if (mode == "startup") {
    const auto runs = std::strtoull(argv[2], nullptr, 10);
    if (runs == 0) fail("bad RUNS");
    startups(options, runs);
  } else if (mode == "memory") {
    memory(options);
  } else {
    fail("unknown mode " + mode);
  }
  std::fflush(stdout);
  return 0;
}
