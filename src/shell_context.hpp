// The built-in context: every constant the running shell needs, assembled
// once at start-up and read-only afterwards.
#pragma once

#include "config/settings.hpp"

namespace trellune {

struct ShellContext {
  const ShellSettings* settings = &kSettings;
  const AppIdentity* identity = &kIdentity;
};

ShellContext buildShellContext();

}  // namespace trellune
