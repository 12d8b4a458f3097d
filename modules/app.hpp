// The `app` command module: the product's identity, the shell machinery's
// version, the recorded packaging format and window support.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

Module appModule();

}  // namespace trellune
