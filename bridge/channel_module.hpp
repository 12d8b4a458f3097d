// The bridge's own channel-data module, of two commands: "fetch" hands the
// page a large channel body stored in the ChannelDataQueue, once; "resume"
// makes current again the event listeners of a document back from the page
// cache.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

// Module ids::kChannelModule with the commands "fetch", which reads the
// channel-data header as a decimal id and replies with that body, removing
// it, and "resume", which takes the document by its token.
Module channelModule();

}  // namespace trellune
