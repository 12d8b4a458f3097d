/*
 * Carries bridge calls that arrive as requests of a custom scheme. handleSchemeRequest checks
 * address, method and web view, then has the body read; bodyRead takes the finished body, and
 * answerParsedRequest parses, dispatches and replies. A PendingRequest travels along these steps
 * and keeps the engine's request alive. The endpoint is held only weakly between them, so it is
 * locked and the web view looked up again after the body is read and before a reply is delivered.
 */
#include "engine/scheme_transport_gtk.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "bridge/reply.hpp"
#include "bridge/request_body.hpp"
#include "bridge/request_body_reader.hpp"
#include "bridge/scheme_request.hpp"
#include "config/identifiers.hpp"
#include "engine/scheme_response_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"

namespace trellune {
namespace {

using RequestPtr = GObjectPtr<WebKitURISchemeRequest>;

constexpr const char* kNoWebview = "failed to acquire webview reference";
constexpr const char* kNotCreated = "Internal server error: could not create request.";

// A scheme request whose parts have been read from the engine.
struct PendingRequest {
  RequestPtr request;
  std::string webviewLabel;
  std::uint64_t document = 0;  // the web view's document when the request arrived
  // Its body stays empty until bodyRead fills it in; a request without a body stream is dispatched
  // with it empty.
  SchemeRequest parsed;
};

// Consumes `pending`: its parsed parts and its request reference are moved out, so a caller must
// not use either afterwards. A request that does not parse is answered here with the parser's
// error and is never dispatched.
void answerParsedRequest(const std::shared_ptr<BridgeEndpoint>& endpoint, PendingRequest& pending) {
  auto invocation = parseSchemeRequest(std::move(pending.parsed));
  if (!invocation) {
    finishSchemeRequest(pending.request.get(), schemeFailure(std::string_view(invocation.error())));
    return;
  }
  // Kept here until the handler answers; a dropped invocation leaves it here.
  auto request = std::make_shared<RequestPtr>(std::move(pending.request));
  // The responder may run after this function has returned, so it takes copies of label and
  // document, and a weak reference that does not keep the endpoint alive while a command runs.
  WeakEndpoint weak = endpoint;
  const std::string label = pending.webviewLabel;
  const std::uint64_t document = pending.document;
  // The engine drops the requests of a document that goes; should one still
  // be open, the reply is not handed to whatever came next.
  Responder answer([request, weak, label, document](CommandReply reply) {
    auto current = weak.lock();
    // If the request came from document 4 and the page has since navigated, the registry says 5
    // and the command's reply is replaced by a failure. A web view that has gone yields no number
    // at all, which also differs from 4.
    if (!current || current->webviews.currentDocument(label) != document) {
      finishSchemeRequest(request->get(), schemeFailure(kNoWebview));
      return;
    }
    finishSchemeRequest(request->get(), schemeReply(std::move(reply)));
  });
  // False means that the responder was not used and the request is still open. It is then held
  // under its web view's label, but only while that view is registered; otherwise the last
  // reference is simply released.
  const bool answered = endpoint->dispatchFrom(label, document, *invocation, std::move(answer));
  if (!answered && endpoint->webviews.find(pending.webviewLabel) != nullptr)
    endpoint->held.hold(pending.webviewLabel, std::move(*request));
}

// The body has been read: the request is parsed and dispatched, if its web
// view is still there.
void bodyRead(const WeakEndpoint& weak, PendingRequest& pending, BodyEnd end, Bytes body) {
  // `request` is borrowed from `pending`, so it may be used only until answerParsedRequest moves
  // the reference out. Each way of ending early finishes the request itself, since an unfinished
  // one would leave the page waiting.
  WebKitURISchemeRequest* request = pending.request.get();
  switch (end) {
    case BodyEnd::TooLarge:
      finishSchemeRequest(request, schemeFailure(bodyTooLargeText()));
      return;
    case BodyEnd::ReadFailed:
      failSchemeRequest(request, kNotCreated);
      return;
    case BodyEnd::Whole:
      break;
  }
  pending.parsed.body = std::move(body);
  auto endpoint = weak.lock();
  if (!endpoint || endpoint->webviews.find(pending.webviewLabel) == nullptr) {
    finishSchemeRequest(request, schemeFailure(kNoWebview));
    return;
  }
  answerParsedRequest(endpoint, pending);
}

// Lists the headers in the order they were added, with one entry for each value of a repeated
// name. The callback may point at the local list because the iteration ends before the function
// returns. A request without a header map gives an empty list.
HeaderList requestHeaders(WebKitURISchemeRequest* request) {
  HeaderList out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return out;
  const auto add =
      bindCallback(&out, [](HeaderList& list, const char* name, const char* value) { list.emplace_back(name, value); });
  soup_message_headers_foreach(headers, add.function, add.data);
  return out;
}

// The still-encoded path of the request's address.
std::optional<std::string> requestPath(WebKitURISchemeRequest* request) {
  // The encoded flag keeps escapes as they are: "/a%2Fb" stays one segment instead of becoming
  // "/a/b". A missing or unparsable address gives no path, while an address without a path gives
  // an empty one.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr) return std::nullopt;
  GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return std::nullopt;
  return std::string(g_uri_get_path(parsed.get()));
}

// The checks run from cheapest to dearest, and each that fails finishes the request and returns,
// so it is finished once. The reference taken first keeps the request alive after the engine's
// callback returns, while its body is being read.
void handleSchemeRequest(const WeakEndpoint& weak, WebKitURISchemeRequest* rawRequest) {
  auto request = RequestPtr::retain(rawRequest);
  auto path = requestPath(rawRequest);
  if (!path) {
    failSchemeRequest(rawRequest, "Could not get uri.");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(rawRequest);
  if (method == nullptr) {
    failSchemeRequest(rawRequest, kNotCreated);
    return;
  }
  // A method that answerByMethod settles needs no web view, so it gets its response even when the
  // endpoint has gone.
  if (auto early = answerByMethod(method)) {
    finishSchemeRequest(rawRequest, *early);
    return;
  }

  auto endpoint = weak.lock();
  const WebviewRecord* record =
      endpoint ? endpoint->webviews.find(webkit_uri_scheme_request_get_web_view(rawRequest)) : nullptr;
  if (record == nullptr) {
    finishSchemeRequest(rawRequest, schemeFailure(kNoWebview));
    return;
  }

  // Label and document number are copied out of the record, which may end before the body is read.
  // Taking the number now ties the reply to the document that asked: a navigation during the read
  // makes it stale.
  PendingRequest pending{std::move(request), record->label, record->document,
                         SchemeRequest{method, std::move(*path), requestHeaders(rawRequest), {}}};
  const auto length = declaredBodyLength(pending.parsed.headers);
  // A body declared too large is refused before any of it is read. The declared length also goes
  // to the reader, which can still end with TooLarge.
  if (RequestBody::declaredTooLarge(length)) {
    finishSchemeRequest(rawRequest, schemeFailure(bodyTooLargeText()));
    return;
  }
  auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(rawRequest));
  if (!body) {
    answerParsedRequest(endpoint, pending);
    return;
  }
  // The callback is mutable because bodyRead moves the request and its parts out of the captured
  // `pending`.
  readRequestBody(std::move(body), RequestBody(length),
                  [weak, pending = std::move(pending)](BodyEnd end, Bytes bytes) mutable {
                    bodyRead(weak, pending, end, std::move(bytes));
                  });
}

}  // namespace

void registerBridgeScheme(WebKitWebContext* context, WeakEndpoint endpoint) {
  const std::string scheme(ids::kIpcScheme);
  // The handler owns its weak reference to the endpoint, which handler.destroy frees when the
  // context lets go of the registration.
  const auto handler = bindCallbackOwning(
      std::make_unique<WeakEndpoint>(std::move(endpoint)),
      [](WeakEndpoint& weak, WebKitURISchemeRequest* request) { handleSchemeRequest(weak, request); });
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handler.function, handler.data, handler.destroy);
  // Marked secure, the scheme can be requested by an https page without being treated as mixed
  // content.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace trellune
