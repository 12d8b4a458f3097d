// The bridge's own channel-data module: its one command, "fetch", hands the
// page a large channel body stored in the ChannelDataQueue, once.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

// Module ids::kChannelModule with the command "fetch": reads the channel-data
// header as a decimal id and replies with that body, removing it.
Module channelModule();

}  // namespace trellune
