// The permission catalogue and the modules' command rows name the same
// commands: the shell's own modules pass the start-up check, and each kind
// of gap is refused with the command it concerns.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bridge/command_manifest.hpp"
#include "config/permission_catalogue.hpp"
#include "modules/core_modules.hpp"
#include "src/shell_modules.hpp"

namespace trellune {
namespace {

std::vector<const Module*> pointers(const std::vector<Module>& modules) {
  std::vector<const Module*> out;
  out.reserve(modules.size());
  for (const auto& module : modules) out.push_back(&module);
  return out;
}

TEST(CommandCatalogue, TheShellsModulesAgreeWithTheCatalogue) {
  const auto modules = shellModules(coreModules());
  auto status = checkCommandManifest(modules.all(), moduleCommandTables(), unregisteredCatalogueModules());
  EXPECT_TRUE(status) << status.error();
}

TEST(CommandCatalogue, EveryKindOfGapIsRefusedNamingTheCommand) {
  constexpr std::array<std::string_view, 2> kAdmitted = {"get", "set"};
  constexpr std::array<std::string_view, 1> kNotAdmitted = {"reset"};
  const std::array<ModuleCommandTable, 2> catalogue = {{
      {"core:thing", kAdmitted, kNotAdmitted},
      {"core:ghost", kAdmitted, {}},
  }};
  constexpr std::array<std::string_view, 1> kGhostAbsent = {"ghost"};
  auto handler = syncHandler([](const CommandCall&) { return CommandReply::ok(nullptr); });
  auto thing = [&](const std::vector<std::string>& implemented, std::vector<std::string> notHere) {
    Module module;
    module.name = "thing";
    for (auto& name : implemented) module.commands.push_back({name, handler});
    module.notImplementedHere = std::move(notHere);
    return module;
  };
  Module ghost;
  ghost.name = "ghost";
  const struct {
    const char* name;
    std::vector<Module> modules;
    std::span<const std::string_view> unregistered;
    std::string gap;  // empty: accepted
  } cases[] = {
      {"all admitted rows, one left to not-found", {thing({"get"}, {"set"})}, kGhostAbsent, ""},
      {"a row for a command defined but not admitted", {thing({"get", "set", "reset"}, {})}, kGhostAbsent, ""},
      {"an admitted command without a row",
       {thing({"get"}, {})},
       kGhostAbsent,
       "admitted command plugin:thing|set has no module row"},
      {"a row the catalogue lacks",
       {thing({"get", "set", "sett"}, {})},
       kGhostAbsent,
       "command plugin:thing|sett is not in the catalogue"},
      {"a not-found row the catalogue lacks",
       {thing({"get", "set"}, {"gett"})},
       kGhostAbsent,
       "command plugin:thing|gett is not in the catalogue"},
      {"a catalogue module not registered",
       {thing({"get", "set"}, {})},
       {},
       "the catalogue's module `ghost` is not registered"},
      {"a module declared absent but registered",
       {thing({"get", "set"}, {}), ghost},
       kGhostAbsent,
       "module `ghost` is registered but declared absent"},
  };
  for (const auto& c : cases) {
    auto status = checkCommandManifest(pointers(c.modules), catalogue, c.unregistered);
    if (c.gap.empty()) {
      EXPECT_TRUE(status) << c.name << ": " << status.error();
    } else {
      ASSERT_FALSE(status) << c.name;
      EXPECT_TRUE(status.error().contains(c.gap)) << c.name << ": " << status.error();
    }
  }
}

}  // namespace
}  // namespace trellune
