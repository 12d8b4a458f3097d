#include "assets/asset_scheme_gtk.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <utility>

#include "assets/asset_table.hpp"
#include "assets/local_asset.hpp"
#include "bridge/gobject_ptr.hpp"
#include "bridge/task_runtime.hpp"

namespace trellune {
namespace {

using RequestRef = std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>>;

// Main thread: hands the resolved answer to the web engine.
void finishRequest(WebKitURISchemeRequest* request, const AssetResponse& answer) {
  const GBytesPtr body(g_bytes_new(answer.body.data(), answer.body.size()));
  const auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  const auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The page reads the type from the header map, not from the response's
  // own content type.
  soup_message_headers_replace(headers, "Content-Type", answer.contentType.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void serveAssetRequest(WebKitURISchemeRequest* request, std::string originText) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto ref = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(GObjectPtr<WebKitURISchemeRequest>::retain(request));
  tasks::spawn([ref = std::move(ref), uri = std::move(uri), origin = std::move(originText)]() mutable {
    auto answer = std::make_shared<AssetResponse>(serveLocalAsset(origin, uri, embeddedAssets()));
    // The last reference to the request moves to the main thread and is
    // released there.
    tasks::onMain([ref = std::move(ref), answer = std::move(answer)] { finishRequest(ref->get(), *answer); });
  });
}

}  // namespace trellune
