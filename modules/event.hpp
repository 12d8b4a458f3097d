// The `event` command module: listen, unlisten, emit and emit_to, carried
// out by the runtime's event system.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

Module eventModule();

}  // namespace trellune
