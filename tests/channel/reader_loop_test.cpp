/*
 * Runs readerLoop on the test's thread against a window living on another thread, with frames
 * coming from one stream and replies going to another. The window procedure records each state or
 * invalid message in a Recorder and gives the answer from which the loop chooses its reply.
 * WindowThread must be destroyed before the Recorder is read: its destructor drains the posted
 * messages and joins the thread, which is why each test puts it in an inner block.
 */
#include "channel/reader_loop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "channel/frame.h"
#include "channel/host_messages.h"
#include "decode/state_message.h"
#include "platform/win32.h"
#include "stream_fakes.h"
#include "support/frames.h"
#include "support/replies.h"

namespace {

// Ends the test window's thread. It shares a switch with the WM_HOST_ messages, so its value must
// differ from theirs.
constexpr UINT kFinish = WM_APP + 50;
constexpr wchar_t kClassName[] = L"ReaderLoopTestWindow";

// What the test window saw, in order. Written on the window's thread only, read by the test
// after that thread has been joined.
struct Seen {
  UINT message;
  // A copy of the message, so the record does not depend on the reader's object staying alive;
  // empty for WM_HOST_INVALID, which brings no state.
  std::optional<StateMessage> state;
  WPARAM key;
};

// The channel key the tests start the reader with; every private message must carry it.
constexpr WPARAM kKey = 0x5EED1234ABCDu;

struct Recorder {
  std::vector<Seen> seen;
  int closed = 0;
  LRESULT shownAnswer = 1;  // what WM_HOST_STATE answers for a message with recording true
  std::function<void()> onMessage;
};

// The window procedure has no parameter for the test's Recorder, so it goes through this global.
// That allows one WindowThread at a time.
Recorder* recorder = nullptr;

LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HOST_STATE: {
      const auto& state = *reinterpret_cast<const StateMessage*>(lParam);
      recorder->seen.push_back({message, state, wParam});
      if (recorder->onMessage) recorder->onMessage();
      // This return value is the window's answer to the reader: non-zero means shown. A hide or a
      // stopped recording answers 0, whatever shownAnswer holds.
      return state.recording ? recorder->shownAnswer : 0;
    }
    case WM_HOST_INVALID:
      recorder->seen.push_back({message, std::nullopt, wParam});
      if (recorder->onMessage) recorder->onMessage();
      return 0;
    case WM_HOST_CLOSED:
      if (wParam == kKey) ++recorder->closed;
      return 0;
    case kFinish:
      // DestroyWindow delivers WM_DESTROY before it returns; that posts the quit message, which
      // ends the loop in run().
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A window on a thread of its own, as the indicator is to the reader thread.
class WindowThread {
 public:
  explicit WindowThread(Recorder& r) {
    // Set before the thread starts, so the window procedure finds it in place from its first
    // message.
    recorder = &r;
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    // Blocks until run() has published the handle, so window() is usable as soon as the
    // constructor returns. The predicate also covers a notification that comes before the wait.
    ready_.wait(lock, [this] { return window_ != nullptr; });
  }
  ~WindowThread() {
    // Posted after everything the reader posted, so every WM_HOST_CLOSED is counted first.
    PostMessageW(window_, kFinish, 0, 0);
    // After the join the window's thread can no longer touch the Recorder, so the test may read it
    // without a lock, and the global can be cleared.
    thread_.join();
    recorder = nullptr;
  }
  HWND window() const { return window_; }

 private:
  void run() {
    // A window class can be registered once per process under a given name, while each test makes
    // a new WindowThread; the static initialiser runs for the first one only.
    static const bool registered = [] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = testWindowProc;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = kClassName;
      return RegisterClassExW(&windowClass) != 0;
    }();
    EXPECT_TRUE(registered);
    // Created here and not in the constructor, because Windows delivers a window's messages to the
    // thread that created it, and that thread must run the message loop.
    const HWND window = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    {
      std::lock_guard lock(mutex_);
      window_ = window;
    }
    ready_.notify_one();
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  HWND window_ = nullptr;
  std::thread thread_;
};

const std::string kUpdateShown =
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true})";
const std::string kUpdateStopped =
    R"({"type":"update","recording":false,"targetTabActive":true,"targetWindowFocused":false})";
const std::string kHide = R"({"type":"hide"})";

TEST(ReaderLoop, AnswersEveryFrameInOrderAndPostsClosedOnce) {
  Recorder r;
  r.shownAnswer = 42;  // any non-zero answer counts as shown
  // The two undecodable frames, one empty and one malformed, sit between good ones: a refused body
  // gets a reply and the loop goes on.
  std::istringstream in(encodeFrame(kHide) + encodeFrame("") + encodeFrame(kUpdateShown) +
                        encodeFrame("{not json") + encodeFrame(kUpdateStopped));
  std::ostringstream out;
  {
    WindowThread ui(r);
    readerLoop(ui.window(), kKey, in, out);
  }
  EXPECT_EQ(out.str(), kReplyHiddenFrame + kReplyRefusedFrame + kReplyShownFrame +
                           kReplyRefusedFrame + kReplyHiddenFrame);
  // Stops the test on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(r.seen.size(), 5u);
  EXPECT_EQ(r.seen[0].message, WM_HOST_STATE);
  EXPECT_EQ(r.seen[0].state->kind, MessageKind::Hide);
  EXPECT_EQ(r.seen[1].message, WM_HOST_INVALID);
  EXPECT_EQ(r.seen[2].state->kind, MessageKind::Update);
  EXPECT_TRUE(r.seen[2].state->recording);
  EXPECT_TRUE(r.seen[2].state->targetTabActive);
  EXPECT_TRUE(r.seen[2].state->targetWindowFocused);
  EXPECT_EQ(r.seen[3].message, WM_HOST_INVALID);
  EXPECT_FALSE(r.seen[4].state->recording);
  EXPECT_TRUE(r.seen[4].state->targetTabActive);
  for (const Seen& seen : r.seen) EXPECT_EQ(seen.key, kKey);
  EXPECT_EQ(r.closed, 1);  // counted only with the key
}

TEST(ReaderLoop, EachReplyIsFlushedBeforeTheNextFrameIsRead) {
  Recorder r;
  FlushRecorder sink;
  std::ostream out(&sink);
  ChunkedInput source({encodeFrame(kHide), encodeFrame(kUpdateShown), encodeFrame("")});
  std::vector<std::size_t> flushedAtRefill;
  // Notes how much output was flushed at the moment each chunk, here one whole frame, is asked
  // for. A reply still buffered at that point would make the next number too small.
  source.onRefill = [&](std::size_t) { flushedAtRefill.push_back(sink.flushed.size()); };
  std::istream in(&source);
  {
    WindowThread ui(r);
    readerLoop(ui.window(), kKey, in, out);
  }
  const std::size_t reply = kReplyHiddenFrame.size();
  // Three and not four: the refill that finds no chunk left does not call onRefill.
  ASSERT_EQ(flushedAtRefill.size(), 3u);
  EXPECT_EQ(flushedAtRefill[0], 0u);
  EXPECT_EQ(flushedAtRefill[1], reply);
  EXPECT_EQ(flushedAtRefill[2], reply + kReplyShownFrame.size());
  EXPECT_EQ(sink.pending, "");
}

TEST(ReaderLoop, ClosedInputWritesNothing) {
  Recorder r;
  std::istringstream in("");
  std::ostringstream out;
  {
    WindowThread ui(r);
    readerLoop(ui.window(), kKey, in, out);
  }
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(r.seen.empty());
  EXPECT_EQ(r.closed, 1);
}

TEST(ReaderLoop, FramingErrorsEndTheLoopWithoutAReply) {
  struct Case {
    const char* name;
    std::string tail;
  };
  // Each tail follows one good hide frame. The first announces 65537 bytes and has a valid frame
  // behind it, which must not be picked up, because the position in the stream can no longer be
  // relied on.
  const Case cases[] = {
      {"too large, a whole frame behind it", lengthBytes(1, 0, 1, 0) + encodeFrame(kHide)},
      {"truncated length", std::string("\x02\x00", 2)},
      {"truncated body", lengthBytes(0x0A, 0, 0, 0) + "123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    std::istringstream in(encodeFrame(kHide) + c.tail);
    std::ostringstream out;
    {
      WindowThread ui(r);
      readerLoop(ui.window(), kKey, in, out);
    }
    EXPECT_EQ(out.str(), kReplyHiddenFrame);
    // The broken frame reaches the window neither as a state nor as WM_HOST_INVALID, which is for
    // whole frames that do not decode.
    EXPECT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.closed, 1);
  }
}

TEST(ReaderLoop, FailedReplyEndsTheLoopAndNoFurtherFrameIsRead) {
  Recorder r;
  FlushRecorder sink;
  sink.failFlush = true;
  std::ostream out(&sink);
  ChunkedInput source({encodeFrame(kHide), encodeFrame(kHide), encodeFrame(kHide)});
  std::istream in(&source);
  {
    WindowThread ui(r);
    readerLoop(ui.window(), kKey, in, out);
  }
  EXPECT_EQ(r.seen.size(), 1u);
  // The first frame was shown to the window before its reply failed; the second was not even
  // requested from the input.
  EXPECT_EQ(source.chunksHandedOut(), 1u);
  EXPECT_EQ(r.closed, 1);
}

}  // namespace
