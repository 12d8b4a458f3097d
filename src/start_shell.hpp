// The program's start-up sequence: preparation, the built-in context on its
// own thread, the shell build, and the event loop until the last window.
#pragma once

#include <functional>
#include <vector>

#include "bridge/module.hpp"
#include "modules/core_modules.hpp"
#include "src/shell_context.hpp"

namespace trellune {

using ContextBuilder = std::function<Result<ShellContext>()>;

// Runs the shell with the module list `shellModules(modules)`
// (src/shell_modules.hpp; `modules` is coreModules() or a variant of it) and
// returns the process exit status (0 after the last window closed). Every start-up failure writes its report to
// standard error and ends the process at once with status 101.
int startShell(const ContextBuilder& buildContext, std::vector<Module> modules);

}  // namespace trellune
