// Hands one CommandInvocation to its command: the invoke-key check, the
// access decision, the routing to a module and the handler call.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "access/access_check.hpp"
#include "access/command_key.hpp"
#include "bridge/command.hpp"
#include "bridge/invocation.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/module_list.hpp"

namespace trellune {

// The access decision for an invocation made from the given labels. Its
// route (module and command) is the one dispatch follows.
using AccessDecider = std::function<AccessDecision(const CommandInvocation& invocation, std::string_view windowLabel,
                                                   std::string_view webviewLabel)>;

// The access decision of `table` for the invocation's key, labels and URL.
// The table must outlive the decider. The decider remembers the decisions
// for the last address and labels it was asked about (main thread only).
AccessDecider grantAccess(const CommandGrantTable& table);

struct DispatchContext {
  const InvokeKey& invokeKey;
  AccessDecider access;  // empty: every checked command is refused
  const ModuleList& modules;
  ShellRuntime& runtime;
  std::string_view windowLabel;
  std::string_view webviewLabel;
  std::uint64_t document = 0;  // the web view's document that made the invocation
};

// Dispatches `invocation` on the main thread. `respond` is called exactly
// once, on the main thread, possibly later, except when the invoke key does
// not match: then the invocation is dropped with one line on stderr, nothing
// is answered (the responder is released unanswered, which is not an error
// here) and the result is false.
bool dispatch(const CommandInvocation& invocation, const DispatchContext& context, Responder respond);

}  // namespace trellune
