// The permission catalogue: for every module, the commands it defines and the
// allow-/deny- permissions and `default` set derived from them.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trellune {

// One module's command list as plain data: the commands its `default` set
// admits, in the order of that set, and the commands it defines but leaves out.
struct ModuleCommandTable {
  std::string_view manifestKey;  // "core:app", ..., "notification"
  std::span<const std::string_view> admitted;
  std::span<const std::string_view> notAdmitted;
};

// A permission allows and denies lists of command names of its manifest.
struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionManifest {
  std::string key;
  std::map<std::string, Permission, std::less<>> permissions;
  // Set name to members: permission names of this manifest, or full
  // identifiers ("core:app:default") of other manifests' sets.
  std::map<std::string, std::vector<std::string>, std::less<>> sets;
};

using PermissionCatalogue = std::map<std::string, PermissionManifest, std::less<>>;

// The manifest key that only gathers the module defaults.
inline constexpr std::string_view kCoreManifest = "core";
inline constexpr std::string_view kDefaultSet = "default";

// The module command tables, generated from the declarations of
// config/commands/ (one file per module, in the order of their names): the
// order of the `core` default set, then the notification module.
std::span<const ModuleCommandTable> moduleCommandTables();

// Modules of the catalogue that the shell registers none for (declared
// `absent`): their admitted commands answer "plugin <module> not found".
std::span<const std::string_view> unregisteredCatalogueModules();

// "allow-" / "deny-" followed by the command name with '_' turned into '-'.
std::string allowPermissionName(std::string_view command);
std::string denyPermissionName(std::string_view command);

// The module name used in command keys: the manifest key without a leading
// "core:" ("core:app" gives "app", "notification" stays "notification").
std::string_view moduleNameOfManifest(std::string_view manifestKey);

// Builds the catalogue from the command tables.
PermissionCatalogue buildPermissionCatalogue();

// The built-in catalogue, built on first use and constant afterwards.
const PermissionCatalogue& builtinPermissionCatalogue();

}  // namespace trellune
