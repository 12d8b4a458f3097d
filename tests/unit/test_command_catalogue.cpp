// The permission catalogue and the modules' command tables name the same
// commands: every admitted command is implemented, except the few that this
// platform answers "not found", and every implemented command is one the
// catalogue knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "config/permission_catalogue.hpp"
#include "modules/core_modules.hpp"
#include "notify/notification_module.hpp"

namespace trellune {
namespace {

// Admitted, but answered with the not-found text here.
const std::set<std::string> kNotFoundHere = {
    "app|register_listener",      "app|remove_listener",
    "window|activity_name",       "window|scene_identifier",
    "webview|internal_toggle_devtools",
    "notification|batch",         "notification|cancel",
    "notification|check_permissions", "notification|create_channel",
    "notification|delete_channel",  "notification|get_active",
    "notification|get_pending",   "notification|list_channels",
    "notification|permission_state", "notification|register_action_types",
    "notification|register_listener", "notification|remove_active",
    "notification|remove_listener", "notification|show",
};

// Admitted modules with no module registered: each command answers
// "plugin <module> not found".
const std::set<std::string> kUnregisteredModules = {"tray"};

// Modules whose commands are still to come; each is listed until it lands.
const std::set<std::string> kPendingModules = {};

std::vector<Module> registeredModules() {
  auto modules = coreModules();
  modules.push_back(notificationModule());
  return modules;
}

TEST(CommandCatalogue, AdmittedCommandsAreImplementedUnlessListed) {
  const auto modules = registeredModules();
  for (const auto& table : moduleCommandTables()) {
    const std::string module(moduleNameOfManifest(table.manifestKey));
    if (kUnregisteredModules.count(module) != 0) {
      EXPECT_TRUE(std::none_of(modules.begin(), modules.end(), [&](const Module& m) { return m.name == module; }))
          << module << " must not be registered";
      continue;
    }
    auto found = std::find_if(modules.begin(), modules.end(), [&](const Module& m) { return m.name == module; });
    ASSERT_NE(found, modules.end()) << "no module " << module;
    if (kPendingModules.count(module) != 0) continue;
    for (auto command : table.admitted) {
      const std::string key = module + "|" + std::string(command);
      const bool implemented = found->find(command) != nullptr;
      EXPECT_EQ(implemented, kNotFoundHere.count(key) == 0)
          << key << (implemented ? " is implemented but listed as not found" : " is admitted but not implemented");
    }
  }
}

TEST(CommandCatalogue, ImplementedCommandsAreKnownToTheCatalogue) {
  for (const auto& module : registeredModules()) {
    const auto& tables = moduleCommandTables();
    auto table = std::find_if(tables.begin(), tables.end(),
                              [&](const auto& t) { return moduleNameOfManifest(t.manifestKey) == module.name; });
    ASSERT_NE(table, tables.end()) << "module " << module.name << " has no catalogue entry";
    for (const auto& entry : module.commands) {
      const bool known = std::count(table->admitted.begin(), table->admitted.end(), entry.name) +
                             std::count(table->notAdmitted.begin(), table->notAdmitted.end(), entry.name) >
                         0;
      EXPECT_TRUE(known) << module.name << "|" << entry.name << " is not in the catalogue";
    }
  }
}

}  // namespace
}  // namespace trellune
