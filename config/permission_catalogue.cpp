/*
 * Derives the permission catalogue from the module command tables. Each command yields an allow
 * and a deny permission, but only admitted commands enter their module's default set. The core
 * manifest has no permissions of its own and gathers references to the core modules' default sets.
 * The result is built once and then shared read-only.
 */
#include "config/permission_catalogue.hpp"

namespace trellune {
namespace {

std::string permissionName(std::string_view prefix, std::string_view command) {
  std::string name(prefix);
  for (char c : command) name.push_back(c == '_' ? '-' : c);
  return name;
}

void addCommand(PermissionManifest& manifest, std::string_view command) {
  manifest.permissions[allowPermissionName(command)] = Permission{{std::string(command)}, {}};
  manifest.permissions[denyPermissionName(command)] = Permission{{}, {std::string(command)}};
}

}  // namespace

std::string allowPermissionName(std::string_view command) { return permissionName("allow-", command); }
std::string denyPermissionName(std::string_view command) { return permissionName("deny-", command); }

std::string_view moduleNameOfManifest(std::string_view manifestKey) {
  constexpr std::string_view kCorePrefix = "core:";
  if (manifestKey.starts_with(kCorePrefix)) manifestKey.remove_prefix(kCorePrefix.size());
  return manifestKey;
}

PermissionCatalogue buildPermissionCatalogue() {
  PermissionCatalogue catalogue;
  PermissionManifest core{std::string(kCoreManifest), {}, {}};
  // This reference stays valid through the loop because core is moved into the catalogue only
  // afterwards.
  auto& coreDefault = core.sets[std::string(kDefaultSet)];

  const auto tables = moduleCommandTables();
  for (const auto& table : tables) {
    PermissionManifest manifest{std::string(table.manifestKey), {}, {}};
    auto& defaults = manifest.sets[std::string(kDefaultSet)];
    for (auto command : table.admitted) {
      addCommand(manifest, command);
      defaults.push_back(allowPermissionName(command));
    }
    for (auto command : table.notAdmitted) addCommand(manifest, command);
    // "core:app" adds "core:app:default" here, while "notification" adds nothing and so stays
    // outside the core default set.
    if (table.manifestKey.starts_with(kCoreManifest) && table.manifestKey != kCoreManifest)
      coreDefault.push_back(std::string(table.manifestKey) + ":" + std::string(kDefaultSet));
    // The key is copied before the manifest's contents move, and emplace keeps the earlier entry
    // if a key repeats.
    catalogue.emplace(manifest.key, std::move(manifest));
  }
  catalogue.emplace(core.key, std::move(core));
  return catalogue;
}

const PermissionCatalogue& builtinPermissionCatalogue() {
  static const PermissionCatalogue catalogue = buildPermissionCatalogue();
  return catalogue;
}

}  // namespace trellune
