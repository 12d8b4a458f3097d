// The page bridge's transports in the web engine: the "ipc" request scheme
// (engine/scheme_transport_gtk), the "ipc" script message handler
// (engine/posted_messages_gtk) and the injected page scripts
// (engine/page_script_injection_gtk), around the endpoint they share
// (engine/bridge_endpoint_gtk).
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>
#include <vector>

#include "bridge/invoke_key.hpp"
#include "bridge/module_list.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/runtime.hpp"

namespace trellune {

class CommandGrantTable;
class WebviewRegistry;
struct BridgeEndpoint;

// Lives on the main thread. The table, the module list, the runtime and the
// registry must outlive the Bridge; web views and web contexts may outlive it
// (their requests and messages are then refused or dropped).
class Bridge {
 public:
  // `bridgeScripts` are the global page API scripts, injected last; they
  // must outlive the bridge.
  Bridge(InvokeKey invokeKey, const CommandGrantTable& grants, const ModuleList& modules, ShellRuntime& runtime,
         WebviewRegistry& webviews, const std::vector<scripts::PageScript>& bridgeScripts);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the "ipc" scheme on `context` and marks it secure.
  void registerScheme(WebKitWebContext* context);

  // Makes the registered web view `webviewLabel` a bridge web view: the
  // "ipc" message handler and the page scripts at document start, top frame
  // only, in injection order.
  void attach(std::string_view webviewLabel);

 private:
  std::shared_ptr<BridgeEndpoint> endpoint_;
};

}  // namespace trellune
