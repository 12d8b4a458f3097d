// The built-in context: every constant the running shell needs, assembled
// once at start-up on its own thread and read-only afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "assets/window_icon.hpp"
#include "access/access_check.hpp"
#include "bridge/page_scripts.hpp"
#include "base/result.hpp"
#include "config/semver.hpp"
#include "config/settings.hpp"

namespace trellune {

struct ShellContext {
  const ShellSettings* settings = &kSettings;
  const AppIdentity* identity = &kIdentity;
  SemVer version;
  std::string windowUrl;  // the main window's address, as parsed
  const EmbeddedAssetTable* assets = nullptr;
  // Immutable once built; shared read-only with the bridge.
  std::shared_ptr<const CommandGrantTable> grant;
  WindowIcon defaultIcon;
  std::vector<scripts::PageScript> bridgeScripts;  // present because pageBridgeGlobal is set
  std::string pattern = std::string(ids::kPatternValue);
};

// Fails only when a built-in value does not parse or compile.
Result<ShellContext> buildShellContext();

}  // namespace trellune
