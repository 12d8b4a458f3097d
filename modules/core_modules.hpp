// The core command modules in their fixed registration order: path, event,
// window, webview, app, resources, image, menu.
#pragma once

#include <vector>

#include "bridge/module.hpp"

namespace trellune {

std::vector<Module> coreModules();

}  // namespace trellune
