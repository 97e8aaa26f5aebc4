#include "decode/state_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_bytes.h"

namespace {

using novra_test::ExactBytes;
using novra_test::printable;

bool sameRecord(const StateMessage& a, const StateMessage& b) {
  return a.kind == b.kind && a.recording == b.recording && a.targetTabActive == b.targetTabActive &&
         a.targetWindowFocused == b.targetWindowFocused;
}

std::string describe(const StateMessage& m) {
  return "{kind " + std::to_string(static_cast<std::uint32_t>(m.kind)) + ", recording " +
         std::to_string(m.recording) + ", tab " + std::to_string(m.targetTabActive) + ", window " +
         std::to_string(m.targetWindowFocused) + "}";
}

// Two fillings that differ in every field, so any field the decoder writes shows up in at least
// one of the two runs, and a success must overwrite both completely.
constexpr StateMessage kSentinels[] = {
    {static_cast<MessageKind>(0xA5A5A5A5u), true, false, true},
    {static_cast<MessageKind>(0x5A5A5A5Au), false, true, false},
};

constexpr StateMessage kHide{MessageKind::Hide, false, false, false};

constexpr StateMessage update(bool recording, bool tab, bool window) {
  return {MessageKind::Update, recording, tab, window};
}

// Decodes a body held in a heap block of exactly its size, from each sentinel filling, and
// checks the record: the expected one on success, the filling untouched on failure.
void expectDecode(const std::string& body, bool valid, const StateMessage& expected) {
  SCOPED_TRACE(printable(body));
  ExactBytes bytes(body);
  for (const StateMessage& sentinel : kSentinels) {
    StateMessage record = sentinel;
    ASSERT_EQ(decodeStateMessage(bytes.view(), record), valid);
    const StateMessage& want = valid ? expected : sentinel;
    EXPECT_TRUE(sameRecord(record, want)) << describe(record) << " instead of " << describe(want);
  }
}

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string kUpdateTTF =
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":false})";

struct DecodeCase {
  std::string body;
  bool valid;
  StateMessage expected;  // when valid
};

std::vector<DecodeCase> decodeCases() {
  const StateMessage none{};  // unused for rejected bodies
  return {
      // accepted shapes
      {R"({"type":"hide"})", true, kHide},
      {kUpdateTTF, true, update(true, true, false)},
      {R"({"type":"update","recording":false,"targetTabActive":false,"targetWindowFocused":false})",
       true, update(false, false, false)},
      {R"({"targetWindowFocused":false,"targetTabActive":true,"recording":true,"type":"update"})",
       true, update(true, true, false)},
      {R"({"type":"update","recording":true,"targetTabActive":false,"targetWindowFocused":false})",
       true, update(true, false, false)},
      {R"({"type":"update","recording":false,"targetTabActive":true,"targetWindowFocused":false})",
       true, update(false, true, false)},
      {R"({"type":"update","recording":false,"targetTabActive":false,"targetWindowFocused":true})",
       true, update(false, false, true)},
      {R"({"type":"update","recording":true,"targetTabActive":false,"targetWindowFocused":true})",
       true, update(true, false, true)},
      // whitespace: all six kinds everywhere; nothing else counts
      {"\t\n\x0B\x0C\r {\x0B\"type\"\x0C:\r\"update\"\t,\n\"recording\" :\x0Btrue\x0C,"
       "\"targetTabActive\"\t:\nfalse\r,\"targetWindowFocused\": true \x0B}\x0C\r\n\t ",
       true, update(true, false, true)},
      {"{\"type\":\xA0\"hide\"}", false, none},
      {"{\"type\":\"hide\"\xA0}", false, none},
      {"\xEF\xBB\xBF{\"type\":\"hide\"}", false, none},
      {"\x85{\"type\":\"hide\"}", false, none},
      // empty and non-object bodies
      {"", false, none},
      {"    ", false, none},
      {"{}", false, none},
      {"{}   ", false, none},
      {"{ }", false, none},
      {"{}{\"type\":\"hide\"}", false, none},
      {R"([{"type":"hide"}])", false, none},
      {R"("hide")", false, none},
      {"true", false, none},
      {"{", false, none},
      // an update lacking one flag
      {R"({"type":"update","targetTabActive":true,"targetWindowFocused":true})", false, none},
      {R"({"type":"update","recording":true,"targetWindowFocused":true})", false, none},
      {R"({"type":"update","recording":true,"targetTabActive":true})", false, none},
      {R"({"recording":true,"targetTabActive":true,"targetWindowFocused":true})", false, none},
      // flags in a hide are checked, then dropped
      {R"({"type":"hide","recording":true})", true, kHide},
      {R"({"recording":true,"targetTabActive":true,"targetWindowFocused":true,"type":"hide"})",
       true, kHide},
      {R"({"type":"hide","recording":"true"})", false, none},
      {R"({"type":"hide","recording":1})", false, none},
      {R"({"type":"hide","recording":null})", false, none},
      {R"({"type":"hide","recording":true,"recording":true})", false, none},
      // each recognised member at most once
      {R"({"type":"hide","type":"hide"})", false, none},
      {kUpdateTTF.substr(0, kUpdateTTF.size() - 1) + R"(,"recording":true})", false, none},
      {kUpdateTTF.substr(0, kUpdateTTF.size() - 1) + R"(,"targetTabActive":true})", false, none},
      {kUpdateTTF.substr(0, kUpdateTTF.size() - 1) + R"(,"targetWindowFocused":false})", false,
       none},
      // the type value
      {R"({"type":"Hide"})", false, none},
      {R"({"type":"UPDATE","recording":true,"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"hide "})", false, none},
      {R"({"type":"hid"})", false, none},
      {R"({"type":""})", false, none},
      {R"({"type":"show"})", false, none},
      {R"({"type":"hid\u0065"})", false, none},
      {R"({"type":1})", false, none},
      {R"({"type":true})", false, none},
      {R"({"type":null})", false, none},
      {R"({"type":["hide"]})", false, none},
      {R"({"type":{"type":"hide"}})", false, none},
      {"{\"type\":\"hi\tde\"}", false, none},
      {"{\"type\":\"hi\nde\"}", false, none},
      {"{\"type\":\"hide\n\"}", false, none},
      // keys: exact decoded bytes, so a look-alike is another key and is skipped
      {R"({"Type":"hide"})", false, none},
      {R"({"type ":"hide"})", false, none},
      {R"({"typ\u0065":"hide"})", false, none},
      {R"({"typ\u0065":"hide","type":"hide"})", true, kHide},
      {R"({"Type":1,"type":"hide","TYPE":[]})", true, kHide},
      {R"({"type":"update","Recording":false,"recording":true,"targetTabActive":true,)"
       R"("targetWindowFocused":true})",
       true, update(true, true, true)},
      {R"({"ty\tpe":"hide","type":"hide"})", true, kHide},
      {R"({"ty\tpe":"hide"})", false, none},
      {"{\"ty\tpe\":\"hide\",\"type\":\"hide\"}", false, none},
      {"{\"ty\npe\":\"hide\",\"type\":\"hide\"}", false, none},
      {R"({type:"hide"})", false, none},
      {R"({"x":{"type":"hide"}})", false, none},
      {R"({"x":{"type":"update"},"type":"hide","y":[{"type":"hide"}]})", true, kHide},
      // other members of any shape, anywhere, repeated
      {R"({"a":[{"b":[1,{"c":null}]},{}],"type":"update","a":"x","recording":true,)"
       R"("z":{"q":[true,false,-1.5e3]},"targetTabActive":false,"a":0,"targetWindowFocused":true,)"
       R"("s":"\u00e9\n\"\\"})",
       true, update(true, false, true)},
      {"{\"type\":\"hide\",\"k\":\"caf\xC3\xA9\x7F\"}", true, kHide},
      {R"({"type":"hide","x":[1,]})", false, none},
      {R"({"type":"hide","x":01})", false, none},
      {R"({"type":"hide","x":tru})", false, none},
      {R"({"type":"hide","x":"\x"})", false, none},
      {R"({"type":"hide","x":})", false, none},
      {"{\"type\":\"hide\",\"x\":\"a\tb\"}", false, none},
      {"{\"type\":\"hide\",\"x\":" + repeated("[", 17) + repeated("]", 17) + "}", true, kHide},
      {"{\"type\":\"hide\",\"x\":" + repeated("[", 18) + repeated("]", 18) + "}", false, none},
      {"{\"type\":\"hide\",\"x\":" + repeated("[", 16) + "1" + repeated("]", 16) + "}", true,
       kHide},
      {"{\"type\":\"hide\",\"x\":" + repeated("[", 17) + "1" + repeated("]", 17) + "}", false,
       none},
      // commas and braces
      {R"({"type":"hide",})", false, none},
      {R"({,"type":"hide"})", false, none},
      {R"({"type":"hide" "x":1})", false, none},
      {R"({"type":"hide",,"x":1})", false, none},
      {R"({"type" "hide"})", false, none},
      {R"({"type":"hide"]})", false, none},
      {R"({"type":"hide"}{"type":"hide"})", false, none},
      {R"({"type":"hide"}x)", false, none},
      {std::string("{\"type\":\"hide\"}\0", 16), false, none},
      {std::string("{\"type\":\"hide\"\0}", 16), false, none},
      // flag values
      {R"({"type":"update","recording":trueX,"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":True,"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":fals,"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":"true","targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":false1,"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":1,"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":null,"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":[true],"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":{},"targetTabActive":true,"targetWindowFocused":true})",
       false, none},
      {R"({"type":"update","recording":,"targetTabActive":true,"targetWindowFocused":true})", false,
       none},
      {R"({"type":"update","targetWindowFocused":true,"targetTabActive":false,"recording":true})",
       true, update(true, false, true)},
  };
}

TEST(DecodeStateMessage, Cases) {
  for (const DecodeCase& c : decodeCases()) expectDecode(c.body, c.valid, c.expected);
}

// A body cut short anywhere (inside a string, after a backslash, inside a \u escape, after ':',
// after a value, before the closing brace) is refused. The cut views stop inside the full text,
// so a read past the byte count would find the rest of a valid message; the exact copies let
// AddressSanitizer see such a read.
TEST(DecodeStateMessage, RefusesEveryProperPrefix) {
  const std::string bodies[] = {
      R"( { "type" : "update" , "recording" : true , "targetTabActive" : false ,)"
      R"( "targetWindowFocused" : true , "x\u00e9\n" : [ -1.5e+3 , { "a" : null } ] } )",
      R"({"extra":"a\"b\\c\u0041","type":"hide","recording":false})",
  };
  for (const std::string& body : bodies) {
    StateMessage whole = kSentinels[0];
    ASSERT_TRUE(decodeStateMessage(body, whole)) << body;
    // The trailing space may go; a cut anywhere before the closing brace may not.
    const std::size_t lastBrace = body.rfind('}');
    for (std::size_t length = 0; length <= lastBrace; ++length) {
      const std::string_view cut = std::string_view(body).substr(0, length);
      SCOPED_TRACE(printable(cut));
      StateMessage record = kSentinels[1];
      EXPECT_FALSE(decodeStateMessage(cut, record));
      EXPECT_TRUE(sameRecord(record, kSentinels[1]));
      expectDecode(std::string(cut), false, kSentinels[1]);
    }
  }
}

}  // namespace
