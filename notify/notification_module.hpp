// The notification module: the one module the product adds to the shell's
// core set. It is first in the module list and initialised last.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

Module notificationModule();

}  // namespace trellune
