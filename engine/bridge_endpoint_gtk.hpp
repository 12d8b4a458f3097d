// The shell's end of the page bridge, shared by its two transports (the
// "ipc" scheme and the "ipc" message handler): the invoke key, the access
// decision, the modules, the runtime, the web view records, and the
// wrong-key requests held unanswered. It dispatches an invocation that came
// from a web view's document. Main thread only; the transports reach it
// through a weak reference, so that web views and contexts may outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/dispatch.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/module_list.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/runtime.hpp"
#include "engine/held_requests_gtk.hpp"

namespace trellune {

class CommandGrantTable;
class WebviewRegistry;

struct BridgeEndpoint {
  BridgeEndpoint(InvokeKey key, const CommandGrantTable& table, const ModuleList& list, ShellRuntime& rt,
                 WebviewRegistry& registry, const std::vector<scripts::PageScript>& pageScripts);

  // Dispatches on the main thread; replies come back there too. `document`
  // is the web view's document that sent the invocation, taken when it
  // arrived. Returns false when the invocation was dropped.
  bool dispatchFrom(const std::string& webviewLabel, std::uint64_t document, const CommandInvocation& invocation,
                    Responder onMainReply);

  InvokeKey invokeKey;
  const AccessDecider access;  // made once, used for every invocation
  const ModuleList& modules;
  ShellRuntime& runtime;
  WebviewRegistry& webviews;
  const std::vector<scripts::PageScript>& bridgeScripts;  // owned by the shell context
  HeldRequests held;
};

using WeakEndpoint = std::weak_ptr<BridgeEndpoint>;

}  // namespace trellune
