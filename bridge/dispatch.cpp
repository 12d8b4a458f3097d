#include "bridge/dispatch.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>

#include "bridge/access_check.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

constexpr std::string_view kModulePrefix = "plugin:";

// Calls the wrapped responder once; later calls are ignored.
Responder once(Responder respond) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [done, respond = std::move(respond)](CommandReply reply) {
    if (!done->exchange(true)) respond(std::move(reply));
  };
}

}  // namespace

std::optional<CommandName> splitCommandKey(std::string_view key) {
  if (key.substr(0, kModulePrefix.size()) != kModulePrefix) return std::nullopt;
  key.remove_prefix(kModulePrefix.size());
  auto bar = key.find('|');
  if (bar == std::string_view::npos) return CommandName{key, {}};
  auto rest = key.substr(bar + 1);
  return CommandName{key.substr(0, bar), rest.substr(0, rest.find('|'))};
}

AccessDecider grantAccess(const CommandGrantTable& table) {
  return [&table](const CommandInvocation& invocation, std::string_view windowLabel, std::string_view webviewLabel) {
    return accessRefusal(table, invocation.command, windowLabel, webviewLabel, invocation.url);
  };
}

bool dispatch(const CommandInvocation& invocation, const DispatchContext& context, Responder respond) {
  if (!context.invokeKey.matches(invocation.invokeKey)) {
    std::fputs("Trellune: dropped a bridge invocation that carried a wrong invoke key\n", stderr);
    return false;
  }

  if (invocation.command != ids::kChannelFetchCommand) {
    // Without a decider nothing is admitted.
    auto refusal = context.access ? context.access(invocation, context.windowLabel, context.webviewLabel)
                                  : std::optional<std::string>(aclDeniedText(invocation.command));
    if (refusal) {
      respond(CommandReply::error(*refusal));
      return true;
    }
  }

  auto name = splitCommandKey(invocation.command);
  if (!name) {
    // The shell defines no application commands.
    respond(CommandReply::error(commandNotFoundText(invocation.command)));
    return true;
  }
  const Module* module = context.modules.find(name->module);
  if (module == nullptr) {
    respond(CommandReply::error(moduleNotFoundText(name->module)));
    return true;
  }
  const CommandHandler* handler = module->find(name->command);
  if (handler == nullptr) {
    respond(CommandReply::error(commandNotFoundText(name->command)));
    return true;
  }

  CommandCall call{name->command, invocation.body, context.windowLabel, context.webviewLabel, context.runtime,
                   &invocation.headers};
  Responder reply = once(std::move(respond));
  try {
    (*handler)(call, reply);
  } catch (const std::exception& e) {
    // A result that cannot be serialised, or any other handler failure,
    // still settles the page's promise.
    reply(CommandReply::error(e.what()));
  }
  return true;
}

}  // namespace trellune
