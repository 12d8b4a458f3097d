/*
 * Compares the registered modules with the permission catalogue in both directions and gathers
 * every disagreement before failing, so one run shows them all. The walk goes table by table
 * through the catalogue, which is why a module without a table there is never looked at.
 */
#include "bridge/command_manifest.hpp"

#include <algorithm>

namespace trellune {
namespace {

const Module* moduleNamed(const std::vector<const Module*>& modules, std::string_view name) {
  for (const Module* module : modules)
    if (module->name == name) return module;
  return nullptr;
}

// Either list counts: a row for a command the catalogue knows but does not admit is not a stray.
bool defines(const ModuleCommandTable& table, std::string_view command) {
  return std::count(table.admitted.begin(), table.admitted.end(), command) +
             std::count(table.notAdmitted.begin(), table.notAdmitted.end(), command) >
         0;
}

std::string key(std::string_view module, std::string_view command) {
  return "plugin:" + std::string(module) + "|" + std::string(command);
}

}  // namespace

Status checkCommandManifest(const std::vector<const Module*>& modules, std::span<const ModuleCommandTable> catalogue,
                            std::span<const std::string_view> unregistered) {
  std::vector<std::string> gaps;
  for (const auto& table : catalogue) {
    const auto name = moduleNameOfManifest(table.manifestKey);
    const Module* module = moduleNamed(modules, name);
    const bool absent = std::find(unregistered.begin(), unregistered.end(), name) != unregistered.end();
    // A module declared absent has no rows to compare, so being registered is its only possible
    // gap.
    if (absent) {
      if (module != nullptr) gaps.push_back("module `" + std::string(name) + "` is registered but declared absent");
      continue;
    }
    if (module == nullptr) {
      gaps.push_back("the catalogue's module `" + std::string(name) + "` is not registered");
      continue;
    }
    // Only admitted commands must have a row; one that is not admitted may lack it without a gap.
    for (auto command : table.admitted)
      if (!module->names(command)) gaps.push_back("admitted command " + key(name, command) + " has no module row");
    auto stray = [&](std::string_view command) {
      if (!defines(table, command)) gaps.push_back("command " + key(name, command) + " is not in the catalogue");
    };
    for (const auto& entry : module->commands) stray(entry.name);
    for (const auto& command : module->notImplementedHere) stray(command);
  }
  if (gaps.empty()) return okStatus();
  std::string text = "the modules and the permission catalogue disagree: ";
  // Joins the gaps with "; " between them, so two gaps read "a; b".
  for (std::size_t i = 0; i < gaps.size(); ++i) text += (i == 0 ? "" : "; ") + gaps[i];
  return fail(text);
}

}  // namespace trellune
