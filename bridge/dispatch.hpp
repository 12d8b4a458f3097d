// Hands one CommandInvocation to its command: the invoke-key check, the
// access decision, the routing to a module and the handler call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command.hpp"
#include "bridge/invocation.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/module_list.hpp"

namespace trellune {

// Nothing when the invocation may reach its module, else the refusal text.
using AccessDecider = std::function<std::optional<std::string>(
    const CommandInvocation& invocation, std::string_view windowLabel, std::string_view webviewLabel)>;

class CommandGrantTable;

// The access decision of `table` for the invocation's key, labels and URL.
// The table must outlive the decider.
AccessDecider grantAccess(const CommandGrantTable& table);

struct DispatchContext {
  const InvokeKey& invokeKey;
  AccessDecider access;
  const ModuleList& modules;
  ShellRuntime& runtime;
  std::string_view windowLabel;
  std::string_view webviewLabel;
};

// The module and command names of a "plugin:" key: the module up to the
// first "|", the command up to the next "|" or the end.
struct CommandName {
  std::string_view module;
  std::string_view command;
};
std::optional<CommandName> splitCommandKey(std::string_view key);

// Dispatches `invocation`. `respond` is called exactly once, possibly later
// and from another thread, except when the invoke key does not match: then
// the invocation is dropped with one line on stderr, nothing is answered and
// the result is false.
bool dispatch(const CommandInvocation& invocation, const DispatchContext& context, Responder respond);

}  // namespace trellune
