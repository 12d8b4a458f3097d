/*
 * Answers an invocation from a web view's document: the label is looked up in the registry, a
 * context is put together from the shared state and that view's labels, and both go to dispatch
 * with the reply callback. The grant table is turned into the access decision once, in the
 * constructor.
 */
#include "engine/bridge_endpoint_gtk.hpp"

#include <utility>

#include "engine/webview_registry_gtk.hpp"

namespace trellune {

BridgeEndpoint::BridgeEndpoint(InvokeKey key, const CommandGrantTable& table, const ModuleList& list, ShellRuntime& rt,
                               WebviewRegistry& registry, const std::vector<scripts::PageScript>& pageScripts)
    : invokeKey(std::move(key)),
      access(grantAccess(table)),
      modules(list),
      runtime(rt),
      webviews(registry),
      bridgeScripts(pageScripts) {}

bool BridgeEndpoint::dispatchFrom(const std::string& webviewLabel, std::uint64_t document,
                                  const CommandInvocation& invocation, Responder onMainReply) {
  // An unknown label does not end the call here: dispatch still runs, with an empty window label.
  const WebviewRecord* record = webviews.find(webviewLabel);
  // Copies: a handler may change the set of web views while it runs.
  const std::string windowLabel = record != nullptr ? record->windowLabel : std::string();
  const std::string viewLabel = webviewLabel;  // NOLINT(performance-unnecessary-copy-initialization): as above
  DispatchContext context{invokeKey, access, modules, runtime, windowLabel, viewLabel, document};
  return dispatch(invocation, context, std::move(onMainReply));
}

}  // namespace trellune
