// The `window` command module: what the page may ask about the shell's
// windows (labels, geometry, state, title, theme, monitors, the pointer) and
// the maximize toggle of the drag regions. Reaches windows through the
// runtime's WindowHost.
#pragma once

#include <string_view>

#include "bridge/module.hpp"

namespace trellune {

Module windowModule();

// "window not found", the answer of every command that names a window the
// shell does not have.
inline constexpr std::string_view kWindowNotFound = "window not found";

}  // namespace trellune
