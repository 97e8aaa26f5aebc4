#include "host/state_reply.h"

#include <string_view>

std::string buildStateReply(bool decoded, bool shown) {
  constexpr std::string_view head = R"({"type":"state","host":"com.quoril.novra.overlay","ok":)";
  constexpr std::string_view middle = R"(,"visible":)";
  const std::string_view ok = decoded ? "true" : "false";
  const std::string_view visible = shown ? "true" : "false";

  std::string reply;
  reply.reserve(head.size() + ok.size() + middle.size() + visible.size() + 1);
  reply.append(head).append(ok).append(middle).append(visible).push_back('}');
  return reply;
}
