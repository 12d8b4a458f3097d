/*
 * Answers the page's questions about the product and the shell: each command is a synchronous
 * handler that replies with a value from the runtime's identity or with one that does not depend
 * on the call. No handler reads an argument or keeps state, so the commands may come in any order.
 */
#include "modules/app.hpp"

#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"
#include "config/package_format.hpp"
#include "config/settings.hpp"

namespace trellune {

Module appModule() {
  return Module{
      .name = "app",
      .commands =
          {
              {"version",
               syncHandler([](const CommandCall& call) { return CommandReply::ok(call.runtime.identity().version); })},
              {"name", syncHandler([](const CommandCall& call) {
                 return CommandReply::ok(call.runtime.identity().productName);
               })},
              {"identifier", syncHandler([](const CommandCall& call) {
                 return CommandReply::ok(call.runtime.identity().identifier);
               })},
              {std::string(ids::kShellVersionCommand),
               syncHandler([](const CommandCall&) { return CommandReply::ok(kShellVersion); })},
              {"bundle_type", syncHandler([](const CommandCall&) {
                 // With no type to report, the page gets JSON null and not an error, so null is a
                 // regular answer.
                 auto type = bundleType();
                 return CommandReply::ok(type ? nlohmann::json(*type) : nlohmann::json());
               })},
              {"supports_multiple_windows", syncHandler([](const CommandCall&) { return CommandReply::ok(true); })},
          },
      // The dispatcher answers these with its not-found text.
      .notImplementedHere = {"register_listener", "remove_listener"},
      .script = {},
      .setup = {},
  };
}

}  // namespace trellune
