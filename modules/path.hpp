// The `path` command module: base directories and POSIX path arithmetic.
// Every command computes a string and creates or lists nothing on disk;
// besides the environment, only resolve_directory reads anything: the
// user-dirs.dirs file of the user folders and the executable's location.
#pragma once

#include "base/xdg_dirs.hpp"
#include "bridge/module.hpp"

namespace trellune {

Module pathModule(PathSources sources = PathSources::process());

}  // namespace trellune
