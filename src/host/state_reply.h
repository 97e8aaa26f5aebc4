// The state reply that answers every inbound frame read whole.
#pragma once

#include <string>

// {"type":"state","host":"com.quoril.novra.overlay","ok":<decoded>,"visible":<shown>}
std::string buildStateReply(bool decoded, bool shown);
