/*
 * Answers requests for the local asset scheme in three steps across threads. The handler reads the
 * web view's record and the URI, a task looks up the asset, and a callback posted to the main
 * thread finishes the request. Only copied strings and a counted request reference travel with the
 * task, so it never touches the registry.
 */
#include "engine/asset_scheme_gtk.hpp"

#include <string>
#include <utility>

#include "assets/asset_table.hpp"
#include "assets/local_asset.hpp"
#include "base/gobject_ptr.hpp"
#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "base/task_runtime.hpp"
#include "config/identifiers.hpp"
#include "engine/scheme_response_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"

namespace trellune {
namespace {

// What the scheme's handler reaches.
struct AssetScheme {
  const WebviewRegistry& webviews;
  TaskRuntime& tasks;
};

void serveAssetRequest(AssetScheme& scheme, WebKitURISchemeRequest* request) {
  const WebviewRecord* record = scheme.webviews.find(webkit_uri_scheme_request_get_web_view(request));
  // Copied now, because the record may be gone by the time the task runs.
  std::string origin = record != nullptr ? record->originText : "null";
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The extra reference keeps the request alive until it is answered; the lambda is mutable so
  // that it can move that reference onward.
  scheme.tasks.spawn([ref = GObjectPtr<WebKitURISchemeRequest>::retain(request), uri = std::move(uri),
                      origin = std::move(origin)]() mutable {
    AssetResponse answer = serveLocalAsset(origin, uri, embeddedAssets());
    // The request reference moves back to the main thread and is released there.
    main_thread::post([ref = std::move(ref), answer = std::move(answer)] { finishSchemeRequest(ref.get(), answer); });
  });
}

}  // namespace

void registerAssetScheme(WebKitWebContext* context, const WebviewRegistry& webviews, TaskRuntime& tasks) {
  const std::string scheme(ids::kAssetScheme);
  const auto serve =
      bindCallbackOwning(std::make_unique<AssetScheme>(AssetScheme{webviews, tasks}),
                         [](AssetScheme& s, WebKitURISchemeRequest* request) { serveAssetRequest(s, request); });
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve.function, serve.data, serve.destroy);
  // The hosted page is https, so assets from a scheme not marked secure would count as mixed
  // content.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace trellune
