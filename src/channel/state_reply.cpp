#include "channel/state_reply.h"

#include <string_view>

#include "names/host_names.h"

namespace {

// The browser takes host names of lowercase letters, digits, underscores and dots, none of
// which needs escaping in JSON.
constexpr bool isHostName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  }
  return true;
}
static_assert(isHostName(kHostName), "kHostName is not a name the browser takes");

}  // namespace

std::string buildStateReply(bool decoded, bool shown) {
  constexpr std::string_view head = R"({"type":"state","host":")";
  constexpr std::string_view name = kHostName;
  constexpr std::string_view afterName = R"(","ok":)";
  constexpr std::string_view middle = R"(,"visible":)";
  const std::string_view ok = decoded ? "true" : "false";
  const std::string_view visible = shown ? "true" : "false";

  std::string reply;
  reply.reserve(head.size() + name.size() + afterName.size() + ok.size() + middle.size() +
                visible.size() + 1);
  reply.append(head).append(name).append(afterName).append(ok).append(middle).append(visible);
  reply.push_back('}');
  return reply;
}
