// The three state replies a host writes, as literal text, and each behind its length bytes, so
// that what a test expects can be read off here rather than worked out by the code under test.
#pragma once

#include <string>
#include <string_view>

// "ok" true, "visible" true: the message was applied and the indicator is shown.
inline constexpr std::string_view kReplyShown =
    R"({"type":"state","host":"com.quoril.novra.overlay","ok":true,"visible":true})";
// "ok" true, "visible" false: the message was applied and the indicator is hidden. The only
// answer to a valid message on the stand-in desktop, which has no browser window.
inline constexpr std::string_view kReplyHidden =
    R"({"type":"state","host":"com.quoril.novra.overlay","ok":true,"visible":false})";
// "ok" false: the body was not a valid state message.
inline constexpr std::string_view kReplyRefused =
    R"({"type":"state","host":"com.quoril.novra.overlay","ok":false,"visible":false})";

static_assert(kReplyShown.size() == 0x4B && kReplyHidden.size() == 0x4C &&
              kReplyRefused.size() == 0x4D);

inline const std::string kReplyShownFrame = std::string("\x4B\x00\x00\x00", 4).append(kReplyShown);
inline const std::string kReplyHiddenFrame =
    std::string("\x4C\x00\x00\x00", 4).append(kReplyHidden);
inline const std::string kReplyRefusedFrame =
    std::string("\x4D\x00\x00\x00", 4).append(kReplyRefused);
