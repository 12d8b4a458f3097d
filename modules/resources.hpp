// The `resources` command module: releases shell-side objects (images,
// menus) that pages hold by resource id.
#pragma once

#include <cstdint>
#include <string>

#include "bridge/module.hpp"

namespace trellune {

Module resourcesModule();

// "The resource id {rid} is invalid.", the answer for an id no table holds.
std::string invalidResourceText(std::uint32_t rid);

}  // namespace trellune
