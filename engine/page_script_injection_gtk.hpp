// The page scripts of a bridge web view, added to its content manager at
// document start, in injection order: the transport shim, the bootstrap,
// the transport with the invoke key, the web view's metadata, the core
// bridge, each module's script, then the global page API scripts. Main
// thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>
#include <vector>

#include "bridge/invoke_key.hpp"
#include "bridge/module_list.hpp"
#include "bridge/page_scripts.hpp"

namespace trellune {

struct InjectedScripts {
  const InvokeKey& invokeKey;
  const ModuleList& modules;
  const std::vector<scripts::PageScript>& bridgeScripts;  // the global page API, injected last
};

// All in the top frame only, but the page API scripts that say otherwise.
void injectPageScripts(WebKitUserContentManager* manager, const InjectedScripts& injected, std::string_view windowLabel,
                       std::string_view webviewLabel);

}  // namespace trellune
