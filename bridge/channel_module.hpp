// The bridge's own module: "fetch" hands the page a large channel body
// stored in the ChannelDataQueue, once; "resume" is the event system's
// handler (resumeDocumentCommand in bridge/event_bus.hpp), listed here
// because its key names this module.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

// Module ids::kChannelModule with the commands "fetch", which reads the
// channel-data header as a decimal id and replies with that body, removing
// it, and "resume".
Module channelModule();

}  // namespace trellune
