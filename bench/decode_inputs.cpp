#include "decode_inputs.h"

#include <string_view>

namespace {

constexpr std::string_view kHead =
    R"({"type":"update","recording":true,"targetTabActive":true,"targetWindowFocused":true)";

// Fills the body to exactly `size` bytes: member after member while a whole one fits, then a
// last string member whose text takes up what is left, then the closing brace.
template <typename Member>
std::string fillTo(std::size_t size, Member member) {
  std::string body(kHead);
  const std::string_view lastKey = R"(,"pad":")";
  for (int index = 0;; ++index) {
    const std::string next = member(index);
    if (body.size() + next.size() + lastKey.size() + 2 > size) break;
    body += next;
  }
  body += lastKey;
  body.append(size - body.size() - 2, 'p');
  body += "\"}";
  return body;
}

std::string mixedMember(int index) {
  const std::string n = std::to_string(index);
  return R"(,"member)" + n + R"(":{"id":)" + n + R"(,"name":"caf\u00e9 \"quoted\" \\ path\/)" + n +
         R"(\n","tags":["alpha","b\tc",true,false,null],"pos":[-12.5e3,0,1E-7,3.14159,)" + n +
         R"(],"nested":{"k":[{"x":1},{"y":[2,[3,{"z":[]}]]}],"e":{}}})";
}

std::string stringMember(int index) {
  const std::string n = std::to_string(index);
  return R"(,"text)" + n +
         R"(":"The recording indicator sits near the top-right corner of the browser window )"
         R"(and never takes the focus; it is left out of screen captures and remembers )"
         R"(where it was dragged \"per user\". Caf\u00e9 na\u00efve r)"
         "\xC3\xA9"
         R"(sum)"
         "\xC3\xA9"
         R"( \\ line\n","title)" +
         n + R"(":"A shorter string, plain ASCII only")";
}

}  // namespace

std::string typicalUpdate() { return std::string(kHead) + "}"; }

std::string mixedUpdate(std::size_t size) { return fillTo(size, mixedMember); }

std::string stringHeavyUpdate(std::size_t size) { return fillTo(size, stringMember); }
