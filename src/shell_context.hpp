// The built-in context: every constant the running shell needs, assembled
// once at start-up on its own thread and read-only afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "access/access_check.hpp"
#include "assets/asset_table.hpp"
#include "assets/window_icon.hpp"
#include "base/result.hpp"
#include "bridge/page_scripts.hpp"
#include "config/settings.hpp"

namespace trellune {

struct ShellContext {
  const ShellSettings* settings = &kSettings;
  const AppIdentity* identity = &kIdentity;
  const EmbeddedAssetTable* assets = nullptr;
  // Immutable once built; shared read-only with the bridge.
  std::shared_ptr<const CommandGrantTable> grant;
  WindowIcon defaultIcon;
  std::vector<scripts::PageScript> bridgeScripts;  // present because pageBridgeGlobal is set
};

// Fails only when a built-in value does not parse or compile: the window
// address must be an absolute URL and the version a semantic version.
Result<ShellContext> buildShellContext();

}  // namespace trellune
