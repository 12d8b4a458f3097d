/*
 * Creates the endpoint that the transports share and ties it to the web views. The constructor
 * subscribes to the registry, registerScheme hands the endpoint to a web context, and attach gives
 * it to the content manager of one registered view.
 */
#include "engine/bridge_gtk.hpp"

#include <string>
#include <utility>

#include "base/main_thread.hpp"
#include "engine/bridge_endpoint_gtk.hpp"
#include "engine/page_script_injection_gtk.hpp"
#include "engine/posted_messages_gtk.hpp"
#include "engine/scheme_transport_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"

namespace trellune {

Bridge::Bridge(InvokeKey invokeKey, const CommandGrantTable& grants, const ModuleList& modules, ShellRuntime& runtime,
               WebviewRegistry& webviews, const std::vector<scripts::PageScript>& bridgeScripts)
    : endpoint_(
          std::make_shared<BridgeEndpoint>(std::move(invokeKey), grants, modules, runtime, webviews, bridgeScripts)) {
  // Held requests go with the document that sent them.
  WeakEndpoint weak = endpoint_;
  // The registry outlives the bridge, so the callbacks hold the endpoint weakly: once the bridge
  // is gone the lock fails and they do nothing.
  webviews.onDocumentGone([weak](const WebviewRecord& record) {
    if (auto endpoint = weak.lock()) endpoint->held.release(record.label);
  });
  webviews.onEnded([weak](const std::string& label) {
    if (auto endpoint = weak.lock()) endpoint->held.release(label);
  });
}

Bridge::~Bridge() = default;

void Bridge::registerScheme(WebKitWebContext* context) { registerBridgeScheme(context, endpoint_); }

void Bridge::attach(std::string_view webviewLabel) {
  main_thread::require("Bridge::attach");
  const WebviewRecord* record = endpoint_->webviews.find(webviewLabel);
  // The view must be registered before this call; for an unknown label nothing is set up.
  if (record == nullptr) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(record->view);
  // A content manager shared by several views gets the handler and the
  // scripts once.
  if (!receivePostedMessages(manager, endpoint_, record->label)) return;
  injectPageScripts(manager, {endpoint_->invokeKey, endpoint_->modules, endpoint_->bridgeScripts}, record->windowLabel,
                    record->label);
}

}  // namespace trellune
