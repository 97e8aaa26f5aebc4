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
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTypicalUpdate =
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true})";
constexpr int kWarmUpTrips = 200;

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

std::string frame(std::string_view body) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(body.size() >> (8 * i));
  out.append(body);
  return out;
}

// A child process with pipes on its standard input and output.
class Child {
 public:
  explicit Child(const std::vector<std::string>& command) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    started_ = Clock::now();
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      fail("cannot start " + command[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { finish(); }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(input_, bytes.data(), bytes.size());
      if (n <= 0) fail("the program stopped reading");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The body of the next reply frame.
  std::string_view reply() {
    fill(4);
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<unsigned char>(buffer_[start_ + static_cast<std::size_t>(i)]);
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
    close(input_);
    close(output_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  void fill(std::size_t wanted) {
    if (end_ - start_ >= wanted) return;
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      end_ -= start_;
      start_ = 0;
    }
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    while (end_ < wanted) {
      const ssize_t n = read(output_, buffer_.data() + end_, buffer_.size() - end_);
      if (n <= 0) fail("the program ended without replying");
      end_ += static_cast<std::size_t>(n);
    }
  }

  pid_t pid_ = 0;
  int status_ = -1;
  int input_ = -1;
  int output_ = -1;
  Clock::time_point started_;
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
  std::string message = frame(kTypicalUpdate);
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
      if (arg == "--message") options.message = frame(readFile(value));
      if (arg == "--browser") options.browser = splitCommas(value);
      continue;
    }
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos) fail("not NAME=COMMAND: " + arg);
    options.programs.push_back(Program{arg.substr(0, equals), splitCommas(arg.substr(equals + 1)), {}, 0, 0, {}});
  }
  if (options.programs.empty()) fail("no program given");
  return options;
}

// Sends the prelude's frames one at a time, each answered before the next.
void sendPrelude(Child& child, const std::string& prelude) {
  std::size_t at = 0;
  while (at + 4 <= prelude.size()) {
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<unsigned char>(prelude[at + static_cast<std::size_t>(i)]);
    child.send(std::string_view(prelude).substr(at, 4 + std::size_t{count}));
    child.reply();
    at += 4 + std::size_t{count};
  }
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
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
        program.samples.push_back(std::chrono::duration<double, std::micro>(answered - sent).count());
        ++program.replies[std::string(reply)];
      }
      program.busySeconds += std::chrono::duration<double>(Clock::now() - begin).count();
      program.trips += perRound;
      if (child.finish() != 0) fail(program.name + " did not end with exit code 0");
    }
  }
  for (const Program& program : options.programs) {
    std::printf("{\"name\":%s,\"trips\":%zu,\"messages_per_second\":%.1f,\"median_us\":%.2f,"
                "\"p99_us\":%.2f",
                jsonString(program.name).c_str(), program.trips,
                static_cast<double>(program.trips) / program.busySeconds,
                percentile(program.samples, 0.5), percentile(program.samples, 0.99));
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
      program.samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - child.started()).count());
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

// A field of /proc/PID/status in kilobytes, or -1.
long statusKilobytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

void memory(Options& options) {
  for (Program& program : options.programs) {
    Child child(program.command);
    sendPrelude(child, options.prelude);
    child.send(options.message);
    ++program.replies[std::string(child.reply())];
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long peak = statusKilobytes(child.pid(), "VmHWM");
    const long resident = statusKilobytes(child.pid(), "VmRSS");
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
    if (ready.find("\"foreground\":true") == std::string::npos) fail("the browser window is not in front: " + ready);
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
