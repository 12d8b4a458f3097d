#include "bridge/dispatch.hpp"

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "base/main_thread.hpp"

namespace trellune {

namespace {

// The decisions made for one document: the same address and labels ask the
// same question of the same constant table, so each command is decided once
// while they stay the same, not on every call.
struct DecisionCache {
  std::string url;
  std::string windowLabel;
  std::string webviewLabel;
  std::map<std::string, AccessDecision, std::less<>> byCommand;
};

// Past this many commands of one document the cache starts again.
constexpr std::size_t kMaxCachedDecisions = 256;

}  // namespace

AccessDecider grantAccess(const CommandGrantTable& table) {
  auto cache = std::make_shared<DecisionCache>();
  return [&table, cache](const CommandInvocation& invocation, std::string_view windowLabel,
                         std::string_view webviewLabel) {
    DecisionCache& known = *cache;
    if (known.url != invocation.url || known.windowLabel != windowLabel || known.webviewLabel != webviewLabel) {
      known.byCommand.clear();
      known.url = invocation.url;
      known.windowLabel = std::string(windowLabel);
      known.webviewLabel = std::string(webviewLabel);
    }
    if (auto it = known.byCommand.find(invocation.command); it != known.byCommand.end()) return it->second;
    auto decision = decide(&table, invocation.command, windowLabel, webviewLabel, classifyOrigin(invocation.url));
    if (known.byCommand.size() >= kMaxCachedDecisions) known.byCommand.clear();
    known.byCommand.emplace(invocation.command, decision);
    return decision;
  };
}

bool dispatch(const CommandInvocation& invocation, const DispatchContext& context, Responder respond) {
  main_thread::require("dispatch");
  if (!context.invokeKey.matches(invocation.invokeKey)) {
    std::fputs("Trellune: dropped a bridge invocation that carried a wrong invoke key\n", stderr);
    // Never answered by design; the caller keeps the request pending.
    respond.abandon();
    return false;
  }

  const AccessDecision decision = context.access ? context.access(invocation, context.windowLabel, context.webviewLabel)
                                                 : decide(nullptr, invocation.command, context.windowLabel,
                                                          context.webviewLabel, classifyOrigin(invocation.url));
  if (!decision) {
    respond(decision.failure());
    return true;
  }
  const AccessRoute& route = *decision;
  if (route.target == AccessRoute::Target::AppCommand) {
    // The shell defines no application commands.
    respond(CommandReply::error(commandNotFoundText(invocation.command)));
    return true;
  }

  const Module* module = context.modules.find(route.module);
  if (module == nullptr) {
    respond(CommandReply::error(moduleNotFoundText(route.module)));
    return true;
  }
  const CommandHandler* handler = module->find(route.command);
  if (handler == nullptr) {
    respond(CommandReply::error(commandNotFoundText(route.command)));
    return true;
  }

  CommandCall call{route.command,   invocation.body,     context.windowLabel, context.webviewLabel,
                   context.runtime, &invocation.headers, context.document,    documentTokenOf(invocation.headers)};
  // The handler owns the responder; when it throws before answering, the
  // failure still settles the page's promise through this shared slot.
  auto slot = std::make_shared<Responder>(std::move(respond));
  try {
    (*handler)(call, Responder([slot](CommandReply reply) { (*slot)(std::move(reply)); }));
  } catch (const std::exception& e) {
    // A result that cannot be serialised, or any other handler failure.
    if (slot->pending()) (*slot)(CommandReply::error(e.what()));
  }
  return true;
}

}  // namespace trellune
