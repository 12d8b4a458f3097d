// The start-up check that the modules' command rows and the permission
// catalogue (generated from the declarations of config/commands/) name the
// same commands; the build checks the declarations themselves the same way.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "bridge/module.hpp"
#include "config/permission_catalogue.hpp"

namespace trellune {

// Fails, naming every gap, unless:
// - each module of the catalogue is registered, or listed in `unregistered`
//   (and then not registered);
// - each command the catalogue admits for a registered module is one of its
//   rows (implemented, or left to the not-found reply);
// - each row is a command the catalogue defines for its module.
// Modules the catalogue does not know (the bridge's own) are not checked.
Status checkCommandManifest(const std::vector<const Module*>& modules, std::span<const ModuleCommandTable> catalogue,
                            std::span<const std::string_view> unregistered);

}  // namespace trellune
