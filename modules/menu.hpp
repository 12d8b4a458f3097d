// The `menu` command module: menus and menu items that pages build, held in
// the invoking web view's resource table, shown through the native menus of
// the window layer; each activation of an item reaches the page on the
// item's channel.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

Module menuModule();

}  // namespace trellune
