// Every module the shell registers: the one list that start-up, the build's
// command check (tools/check_command_keys.cpp) and the catalogue's unit test
// take, so that none of them can leave a module out.
#pragma once

#include <vector>

#include "bridge/module.hpp"
#include "notify/notification_module.hpp"

namespace trellune {

struct ShellModules {
  // Added to the module list first, set up after the others.
  Module notification;
  // The core modules in their registration order, then the bridge's channel
  // module.
  std::vector<Module> registered;

  std::vector<const Module*> all() const;
};

// The shell's modules around `core` (coreModules(), or a variant of it).
ShellModules shellModules(std::vector<Module> core, NotificationSink deliver = {});

}  // namespace trellune
