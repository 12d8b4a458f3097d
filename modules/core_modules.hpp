// The core command modules in their fixed registration order: path, event,
// window, webview, app, resources, image, menu.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "bridge/module.hpp"

namespace trellune {

std::vector<Module> coreModules();

// Modules of the permission catalogue that the shell registers none for:
// their admitted commands answer "plugin <module> not found".
std::span<const std::string_view> unregisteredCatalogueModules();

}  // namespace trellune
