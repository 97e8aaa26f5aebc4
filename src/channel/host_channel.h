// The host's end of the channel to the browser: frames, the state reply, the reader loop
// and the private window messages.
#pragma once

#include "channel/frame.h"
#include "channel/host_messages.h"
#include "channel/reader_loop.h"
#include "channel/state_reply.h"
