#include "engine/bridge_gtk.hpp"

#include <libsoup/soup.h>

#include <map>
#include <utility>
#include <vector>

#include "bridge/dispatch.hpp"
#include "base/gobject_ptr.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/posted_message.hpp"
#include "bridge/reply.hpp"
#include "bridge/scheme_request.hpp"
#include "engine/scheme_response_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"
#include "base/main_thread.hpp"
#include "config/identifiers.hpp"

namespace trellune {

using RequestPtr = GObjectPtr<WebKitURISchemeRequest>;

struct Bridge::State {
  State(InvokeKey key, const CommandGrantTable& table, const ModuleList& list, ShellRuntime& rt,
        WebviewRegistry& registry, const std::vector<scripts::PageScript>& pageScripts)
      : invokeKey(std::move(key)),
        access(grantAccess(table)),
        modules(list),
        runtime(rt),
        webviews(registry),
        bridgeScripts(pageScripts) {}

  InvokeKey invokeKey;
  const AccessDecider access;  // made once, used for every invocation
  const ModuleList& modules;
  ShellRuntime& runtime;
  WebviewRegistry& webviews;
  const std::vector<scripts::PageScript>& bridgeScripts;  // owned by the shell context
  // Requests dropped for a wrong invoke key, by web view: never answered,
  // released when the web view commits a new document or ends.
  std::map<std::string, std::vector<RequestPtr>, std::less<>> dropped;
};

namespace {

using State = Bridge::State;
using WeakState = std::weak_ptr<State>;

// The part of an invocation a posted-message reply needs.
CommandInvocation replyAddress(const CommandInvocation& invocation) {
  CommandInvocation out;
  out.command = invocation.command;
  out.callback = invocation.callback;
  out.error = invocation.error;
  out.schemeBlocked = invocation.schemeBlocked;
  return out;
}

// Dispatches on the main thread; replies come back there too. Returns false
// when the invocation was dropped.
bool dispatchFrom(State& state, const std::string& webviewLabel, const CommandInvocation& invocation,
                  Responder onMainReply) {
  const WebviewRecord* record = state.webviews.find(webviewLabel);
  // Copies: a handler may change the set of web views while it runs.
  const std::string windowLabel = record != nullptr ? record->windowLabel : std::string();
  const std::string viewLabel = webviewLabel;
  DispatchContext context{state.invokeKey, state.access, state.modules, state.runtime, windowLabel, viewLabel};
  return dispatch(invocation, context, std::move(onMainReply));
}

// Scheme requests.

// A scheme request whose parts have been read from the engine.
struct PendingBody {
  RequestPtr request;
  std::string webviewLabel;
  SchemeRequest parsed;
};

void answerParsedRequest(State& state, PendingBody& pending) {
  auto invocation = parseSchemeRequest(pending.parsed);
  if (!invocation) {
    finishSchemeRequest(pending.request.get(), schemeFailure(invocation.error()));
    return;
  }
  // Kept here until the handler answers; a dropped invocation leaves it here.
  auto request = std::make_shared<RequestPtr>(std::move(pending.request));
  const bool answered = dispatchFrom(state, pending.webviewLabel, *invocation, makeResponder([request](CommandReply reply) {
    finishSchemeRequest(request->get(), schemeReply(std::move(reply)));
  }));
  if (!answered && state.webviews.find(pending.webviewLabel) != nullptr)
    state.dropped[pending.webviewLabel].push_back(std::move(*request));
}

// Reads a request body to its end. The engine's body stream reads the page's
// form data synchronously whatever the caller does (an asynchronous read would
// only run the same reads on a worker thread and wake this loop for each), so
// it is read here, on the main thread, in one go.
bool readBody(GInputStream* body, Bytes& out) {
  std::uint8_t chunk[16384];
  while (true) {
    GError* rawError = nullptr;
    const gssize n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, &rawError);
    GErrorPtr error(rawError);
    if (n < 0) return false;
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  g_input_stream_close(body, nullptr, nullptr);
  return true;
}

HeaderList requestHeaders(WebKitURISchemeRequest* request) {
  HeaderList out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<HeaderList*>(data)->emplace_back(name, value);
      },
      &out);
  return out;
}

// The still-encoded path of the request's address.
std::optional<std::string> requestPath(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr) return std::nullopt;
  GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return std::nullopt;
  return std::string(g_uri_get_path(parsed.get()));
}

void handleSchemeRequest(WebKitURISchemeRequest* rawRequest, gpointer data) {
  auto request = RequestPtr::retain(rawRequest);
  auto path = requestPath(rawRequest);
  if (!path) {
    failSchemeRequest(rawRequest, "Could not get uri.");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(rawRequest);
  if (method == nullptr) {
    failSchemeRequest(rawRequest, "Internal server error: could not create request.");
    return;
  }
  if (auto early = answerByMethod(method)) {
    finishSchemeRequest(rawRequest, *early);
    return;
  }

  auto state = static_cast<WeakState*>(data)->lock();
  const WebviewRecord* record =
      state ? state->webviews.find(webkit_uri_scheme_request_get_web_view(rawRequest)) : nullptr;
  if (record == nullptr) {
    finishSchemeRequest(rawRequest, schemeFailure("failed to acquire webview reference"));
    return;
  }

  PendingBody pending{std::move(request), record->label,
                      SchemeRequest{method, std::move(*path), requestHeaders(rawRequest), {}}};
  auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(rawRequest));
  if (body && !readBody(body.get(), pending.parsed.body)) {
    failSchemeRequest(pending.request.get(), "Internal server error: could not create request.");
    return;
  }
  answerParsedRequest(*state, pending);
}

// Posted messages.

struct MessageTarget {
  WeakState state;
  std::string webviewLabel;
};

void handlePostedMessage(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer data) {
  const auto* target = static_cast<const MessageTarget*>(data);
  auto state = target->state.lock();
  if (!state) return;
  const WebviewRecord* record = state->webviews.find(target->webviewLabel);
  if (record == nullptr) return;

  JSCValue* value = webkit_javascript_result_get_js_value(result);
  GCharPtr text(value != nullptr ? jsc_value_to_string(value) : nullptr);
  const char* uri = webkit_web_view_get_uri(record->view);
  auto invocation = parsePostedMessage(text ? std::string_view(text.get()) : std::string_view(),
                                       uri != nullptr ? uri : "");
  if (!invocation) {
    state->webviews.evaluateScript(target->webviewLabel, consoleErrorScript(invocation.error()));
    return;
  }
  WeakState weak = state;
  auto address = replyAddress(*invocation);
  const std::string label = target->webviewLabel;
  dispatchFrom(*state, label, *invocation, makeResponder([weak, address, label](CommandReply reply) {
    auto alive = weak.lock();
    if (!alive) return;
    alive->webviews.evaluateScript(label, postedReplyScript(address, std::move(reply), alive->runtime.channelData()));
  }));
}

void addScript(WebKitUserContentManager* manager, const std::string& text, bool topFrameOnly) {
  WebKitUserScript* script = webkit_user_script_new(
      text.c_str(), topFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

Bridge::Bridge(InvokeKey invokeKey, const CommandGrantTable& grants, const ModuleList& modules, ShellRuntime& runtime,
               WebviewRegistry& webviews, const std::vector<scripts::PageScript>& bridgeScripts)
    : state_(std::make_shared<State>(std::move(invokeKey), grants, modules, runtime, webviews, bridgeScripts)) {
  // Dropped requests go with the document that sent them.
  WeakState weak = state_;
  webviews.onDocumentCommitted([weak](const WebviewRecord& record) {
    if (auto state = weak.lock()) state->dropped.erase(record.label);
  });
  webviews.onEnded([weak](const std::string& label) {
    if (auto state = weak.lock()) state->dropped.erase(label);
  });
}

Bridge::~Bridge() = default;

void Bridge::registerScheme(WebKitWebContext* context) {
  const std::string scheme(ids::kIpcScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), handleSchemeRequest, new WeakState(state_),  // NOLINT(cppcoreguidelines-owning-memory)
      [](gpointer data) { delete static_cast<WeakState*>(data); });
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

void Bridge::attach(std::string_view webviewLabel) {
  main_thread::require("Bridge::attach");
  const WebviewRecord* record = state_->webviews.find(webviewLabel);
  if (record == nullptr) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(record->view);
  const std::string handler(ids::kIpcHandler);
  // A content manager shared by several views gets the handler once; its
  // messages are attributed to the first view attached.
  if (webkit_user_content_manager_register_script_message_handler(manager, handler.c_str()) == FALSE) return;
  const std::string signal = "script-message-received::" + handler;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(handlePostedMessage),
      new MessageTarget{state_, record->label},  // NOLINT(cppcoreguidelines-owning-memory)
      [](gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }, GConnectFlags{});

  addScript(manager, scripts::transportShim(), true);
  addScript(manager, scripts::bootstrap(), true);
  addScript(manager, scripts::transport(state_->invokeKey.text()), true);
  addScript(manager, scripts::metadata(record->windowLabel, record->label), true);
  addScript(manager, scripts::coreBridge(), true);
  for (const auto& script : state_->modules.scripts()) addScript(manager, "(function () { " + script + " })();", true);
  for (const auto& script : state_->bridgeScripts) addScript(manager, script.text, script.topFrameOnly);
}

}  // namespace trellune
