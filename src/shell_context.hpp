// The built-in context: every constant the running shell needs, assembled
// once at start-up on its own thread and read-only afterwards.
#pragma once

#include <string>

#include "assets/window_icon.hpp"
#include "config/result.hpp"
#include "config/semver.hpp"
#include "config/settings.hpp"

namespace trellune {

struct ShellContext {
  const ShellSettings* settings = &kSettings;
  const AppIdentity* identity = &kIdentity;
  SemVer version;
  std::string windowUrl;  // the main window's address, as parsed
  WindowIcon defaultIcon;
  std::string pattern = "brownfield";
};

// Fails only when a built-in value does not parse.
Result<ShellContext> buildShellContext();

}  // namespace trellune
