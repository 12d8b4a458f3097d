// The `webview` command module: the shell's web views, their positions
// inside their windows and their sizes. Reaches web views through the
// runtime's WebviewHost; developer tools are never offered.
#pragma once

#include "bridge/module.hpp"

namespace trellune {

Module webviewModule();

}  // namespace trellune
