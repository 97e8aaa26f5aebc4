// The state reply that answers every inbound frame read whole.
#pragma once

#include <string>

// {"type":"state","host":"<kHostName>","ok":<decoded>,"visible":<shown>}, with the name of
// names/host_names.h.
std::string buildStateReply(bool decoded, bool shown);
