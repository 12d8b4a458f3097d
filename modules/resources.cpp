#include "modules/resources.hpp"

#include "bridge/runtime.hpp"

namespace trellune {

std::string invalidResourceText(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

Module resourcesModule() {
  return Module{
      .name = "resources",
      .commands =
          {
              {"close", syncHandler([](const CommandCall& call) {
                 auto rid = call.arg<std::uint32_t>("rid");
                 if (!rid) return CommandReply::error(rid.error());
                 // The web view's table first, then its window's, then the application's.
                 if (!call.runtime.resources().close(*rid, call.windowLabel, call.webviewLabel))
                   return CommandReply::error(invalidResourceText(*rid));
                 return CommandReply::ok(nullptr);
               })},
          },
      .script = {},
      .setup = {},
  };
}

}  // namespace trellune
