// The `window` command module: what the page may ask about the shell's
// windows (labels, geometry, state, title, theme, monitors, the pointer) and
// the maximize toggle of the drag regions. Reaches windows through the
// runtime's WindowHost.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

Module windowModule();

}  // namespace trellune
