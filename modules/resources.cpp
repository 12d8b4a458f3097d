#include "modules/resources.hpp"

#include "bridge/runtime.hpp"

namespace trellune {

std::string invalidResourceText(std::uint32_t rid) { return "The resource id " + std::to_string(rid) + " is invalid."; }

namespace {

// Both labels come from the call itself and not from its arguments, so the page supplies only
// `rid`.
CommandReply close(const CommandCall& call) {
  TRELLUNE_TRY(auto rid, call.arg<std::uint32_t>("rid"));
  // The web view's table first, then its window's, then the application's.
  if (!call.runtime.resources().close(rid, call.windowLabel, call.webviewLabel))
    return CommandReply::error(invalidResourceText(rid));
  return CommandReply::ok(nullptr);
}

}  // namespace

Module resourcesModule() {
  return Module{
      .name = "resources",
      .commands =
          {
              {"close", syncHandler(close)},
          },
      .script = {},
      .setup = {},
  };
}

}  // namespace trellune
