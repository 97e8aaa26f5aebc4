// The host's end of the channel to the browser: frames, the state reply, the reader loop
// and the private window messages.
#pragma once

#include "host/frame.h"
#include "host/host_messages.h"
#include "host/reader_loop.h"
#include "host/state_reply.h"
