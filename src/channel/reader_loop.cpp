#include "channel/reader_loop.h"

#include <iostream>
#include <string>

#include "channel/frame.h"
#include "channel/host_messages.h"
#include "channel/state_reply.h"
#include "decode/state_message.h"

void readerLoop(HWND window, WPARAM channelKey) {
  readerLoop(window, channelKey, std::cin, std::cout);
}

void readerLoop(HWND window, WPARAM channelKey, std::istream& in, std::ostream& out) {
  // One body buffer for the thread's life: each pass starts it empty, and its capacity,
  // never above kMaxMessageBytes, spares an allocation per frame.
  std::string body;
  for (;;) {
    body.clear();
    if (readFrame(in, body) != ReadStatus::Ok) break;

    StateMessage message{MessageKind::Hide, false, false, false};
    const bool decoded = decodeStateMessage(body, message);
    // SendMessageW returns only once the window procedure has finished with `message`.
    const LRESULT answer = decoded ? SendMessageW(window, WM_HOST_STATE, channelKey,
                                                  reinterpret_cast<LPARAM>(&message))
                                   : SendMessageW(window, WM_HOST_INVALID, channelKey, 0);

    if (!writeFrame(out, buildStateReply(decoded, answer != 0))) break;
  }
  PostMessageW(window, WM_HOST_CLOSED, channelKey, 0);
}
