#include "frame_client/session.h"

#include <chrono>
#include <functional>
#include <string>

#include "frame_client/message_check.h"
#include "frame_client/transcript.h"
#include "support/child_process.h"
#include "support/frames.h"

namespace {

// The browser gives a host this long after closing its input, then kills it.
constexpr std::chrono::milliseconds kExitGrace{2000};

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// Hands out the messages one at a time: from the command line, or from the input's lines.
// False at the end. `name` says where the message came from, for error lines.
using MessageSource = std::function<bool(std::string& message, std::string& name)>;

MessageSource sourceFor(const ClientOptions& options, std::istream& lines) {
  if (!options.messages.empty()) {
    return [&options, next = std::size_t{0}](std::string& message, std::string& name) mutable {
      if (next == options.messages.size()) return false;
      message = options.messages[next++];
      name = "message " + std::to_string(next);
      return true;
    };
  }
  return [&lines, number = 0](std::string& message, std::string& name) mutable {
    std::string line;
    while (std::getline(lines, line)) {
      ++number;
      if (isBlank(line)) continue;  // an empty line is a pause, not a message
      message = line;
      name = "line " + std::to_string(number);
      return true;
    }
    return false;
  };
}

enum class Exchange { Answered, Closed, Broken };

// Sends one message and prints it and its reply. Broken: the host answered with something that
// is not a frame the browser would take, or not in time; the reason has been printed.
Exchange exchange(PipedChild& host, const std::string& message, int timeoutSeconds,
                  std::ostream& out) {
  out << sentLine(message) << '\n' << std::flush;
  // A host that has gone fails the write, but what it wrote before going is still in the pipe
  // and read below, as the browser would: so a host that ends at once reads the same however
  // the race between its exit and this write turns out.
  const bool sent = writeAll(host.input(), encodeFrame(message));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  unsigned char lengthBytes[4];
  std::size_t got = 0;
  ReadOutcome outcome =
      readExactly(host.output(), reinterpret_cast<char*>(lengthBytes), 4, deadline, got);
  if (outcome == ReadOutcome::Complete) {
    const std::uint32_t length = decodeFrameLength(lengthBytes);
    if (length > kMaxFrameBody) {
      out << "== reply announces " << length << " bytes, over the 65536-byte limit\n";
      return Exchange::Broken;
    }
    std::string body(length, '\0');
    outcome = readExactly(host.output(), body.data(), length, deadline, got);
    if (outcome == ReadOutcome::Complete) {
      out << replyLine(body) << '\n' << std::flush;
      return Exchange::Answered;
    }
    got += 4;
  }
  switch (outcome) {
    case ReadOutcome::Closed:
      if (got == 0) {
        out << "== host closed the channel\n";
        return Exchange::Closed;
      }
      out << "== host closed the channel inside a reply, after " << got << " bytes\n";
      return Exchange::Broken;
    case ReadOutcome::TimedOut:
      if (!sent) {
        out << "== host stopped reading its input\n";
        return Exchange::Broken;
      }
      out << "== no reply within " << timeoutSeconds << " s\n";
      return Exchange::Broken;
    default:
      out << "== reading the reply failed\n";
      return Exchange::Broken;
  }
}

}  // namespace

int runSession(const ClientOptions& options, std::istream& lines, std::ostream& out,
               std::ostream& err) {
  // Messages on the command line are all checked before anything starts.
  for (std::size_t i = 0; i < options.messages.size(); ++i) {
    const MessageProblem problem = checkMessage(options.messages[i]);
    if (problem != MessageProblem::None) {
      err << "error: message " << i + 1 << ' ' << describeProblem(problem)
          << "; nothing was sent\n";
      return kSessionRefused;
    }
  }

  std::vector<std::string> argv = options.hostCommand;
  argv.push_back(originFor(options.extensionId));
  std::string error;
  // As the browser starts a host on Linux: its standard error is the client's, and it runs in a
  // process group of its own, so that a Ctrl+C meant for the client reaches the host only as
  // the end of its input.
  ChildSetup setup;
  setup.ownGroup = true;
  std::optional<PipedChild> host = PipedChild::spawn(argv, setup, error);
  if (!host) {
    err << "error: " << error << '\n';
    return kSessionFaulty;
  }

  bool clean = true;
  bool channelOpen = true;
  MessageSource next = sourceFor(options, lines);
  std::string message, name;
  while (channelOpen && next(message, name)) {
    const MessageProblem problem = checkMessage(message);
    if (problem != MessageProblem::None) {
      err << "error: " << name << ' ' << describeProblem(problem) << "; not sent\n";
      clean = false;
      continue;
    }
    const Exchange result = exchange(*host, message, options.replyTimeoutSeconds, out);
    if (result != Exchange::Answered) {
      clean = false;
      channelOpen = false;
    }
  }

  host->closeInput();
  if (channelOpen) out << "== closed the host's input\n";
  const ChildExit end = host->process().wait(kExitGrace);
  // The host speaks only when spoken to; anything left over was never asked for.
  const std::string unasked = readAvailable(host->output());
  if (!unasked.empty()) {
    out << "== " << unasked.size() << " bytes the host wrote unasked: " << printable(unasked)
        << '\n';
    clean = false;
  }
  out << endLine(end) << '\n' << std::flush;
  if (!end.exitedWithZero()) clean = false;
  return clean ? kSessionClean : kSessionFaulty;
}
