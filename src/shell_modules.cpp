/*
 * Gathers the shell's modules in one value and lists them by pointer, notification first.
 */
#include "src/shell_modules.hpp"

#include "bridge/channel_module.hpp"

namespace trellune {

std::vector<const Module*> ShellModules::all() const {
  // These pointers lead into this object, so they must not outlive it.
  std::vector<const Module*> out{&notification};
  for (const auto& module : registered) out.push_back(&module);
  return out;
}

ShellModules shellModules(std::vector<Module> core, NotificationSink deliver) {
  ShellModules modules{notificationModule(std::move(deliver)), std::move(core)};
  modules.registered.push_back(channelModule());
  return modules;
}

}  // namespace trellune
