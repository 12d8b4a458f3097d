// Calling one command of a module in a unit test, as the dispatcher would:
// the fake window and web view hosts, and a call helper that hands the
// handler its arguments and gives back its one reply.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bridge/command.hpp"
#include "bridge/module.hpp"
#include "bridge/runtime.hpp"
#include "tests/unit/fake_hosts.hpp"

namespace trellune::testing {

// The reply of `command` of `module`, called from the web view `webview` of
// the window "main". JSON arguments travel as text, as they do from the
// page. A missing handler or a handler that never answers gives an error
// reply that says so.
inline CommandReply callCommand(const Module& module, std::string_view command, InvocationBody body,
                                ShellRuntime& runtime, std::string_view webview = "main") {
  if (auto* json = std::get_if<nlohmann::ordered_json>(&body)) body = nlohmann::ordered_json::parse(json->dump());
  const CommandHandler* handler = module.find(command);
  if (handler == nullptr) return CommandReply::error("no handler for " + std::string(command));
  std::optional<CommandReply> reply;
  (*handler)(CommandCall{command, body, "main", webview, runtime}, [&](CommandReply r) { reply = std::move(r); });
  return reply ? std::move(*reply) : CommandReply::error("no reply");
}

}  // namespace trellune::testing
