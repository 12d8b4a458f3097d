/*
 * Carries command calls from pages in WebKitGTK views to the dispatcher and brings the replies
 * back, over two routes: requests to a custom URI scheme and messages posted to a script handler.
 * Both routes parse their input into a CommandInvocation, go through dispatchFrom, and answer on
 * the main thread, the first by finishing the request and the second by evaluating a script in the
 * page. They share one State, owned by Bridge and held weakly by the engine callbacks, which maps
 * web view labels to attached views. A view must be attached before its calls are dispatched.
 */
#include "bridge/bridge_gtk.hpp"

#include <libsoup/soup.h>

#include <map>
#include <utility>
#include <vector>

#include "bridge/access_check.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/gobject_ptr.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/posted_message.hpp"
#include "bridge/reply.hpp"
#include "bridge/scheme_request.hpp"
#include "bridge/task_runtime.hpp"
#include "config/identifiers.hpp"

namespace trellune {

using RequestPtr = GObjectPtr<WebKitURISchemeRequest>;

struct Bridge::State {
  struct Attachment {
    WebKitWebView* view = nullptr;  // weak: removed from the map when finalized
    std::string windowLabel;
    // Requests dropped for a wrong invoke key: never answered, kept until
    // the web view goes so that the page's promise stays pending.
    std::vector<RequestPtr> dropped;
  };

  // The grant table, module list, runtime and page scripts are kept by reference, so they must
  // outlive this State. A callback that has locked its weak pointer can keep the State alive
  // slightly longer than the Bridge itself.
  State(InvokeKey key, const CommandGrantTable& table, const ModuleList& list, ShellRuntime& rt,
        const std::vector<scripts::PageScript>& pageScripts)
      : invokeKey(std::move(key)),
        grants(table),
        access(grantAccess(table)),
        modules(list),
        runtime(rt),
        bridgeScripts(pageScripts) {}
  // The weak references were registered with a raw pointer to this State, so each one still in the
  // map has to be withdrawn here. Otherwise a view that outlives the State would call
  // onViewFinalized on freed memory.
  ~State() {
    for (auto& [label, attachment] : views) g_object_weak_unref(G_OBJECT(attachment.view), onViewFinalized, this);
  }
  // Copying is ruled out because GObject holds this object's address as callback data.
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Compares addresses only, since the view is already being torn down. GObject has used up the
  // weak reference by now, so the entry is erased without a g_object_weak_unref, and its kept
  // requests are released with it.
  static void onViewFinalized(gpointer data, GObject* finalized) {
    auto* self = static_cast<State*>(data);
    for (auto it = self->views.begin(); it != self->views.end(); ++it) {
      if (G_OBJECT(it->second.view) == finalized) {
        self->views.erase(it);
        return;
      }
    }
  }

  Attachment* find(std::string_view label) {
    auto it = views.find(label);
    return it == views.end() ? nullptr : &it->second;
  }

  // The label under which `view` was attached.
  const std::string* labelOf(WebKitWebView* view) const {
    // A linear search, as the map is keyed by label and not by view. The result points at the
    // map's own key and stays valid only until that entry is erased, so copy it before running a
    // handler.
    for (const auto& [label, attachment] : views)
      if (attachment.view == view) return &label;
    return nullptr;
  }

  InvokeKey invokeKey;
  const CommandGrantTable& grants;
  const AccessDecider access;  // made once, used for every invocation
  const ModuleList& modules;
  ShellRuntime& runtime;
  const std::vector<scripts::PageScript>& bridgeScripts;  // owned by the shell context
  // The transparent comparator lets find take a string_view without building a string. Pointers to
  // entries survive insertions and removals of other labels, but not the removal of their own.
  std::map<std::string, Attachment, std::less<>> views;  // by web view label
};

namespace {

using State = Bridge::State;
using WeakState = std::weak_ptr<State>;

constexpr const char* kReplySource = "trellune://bridge/reply.js";

// Starts the script and does not wait: with no callback given, its result and any exception it
// throws are not reported here. The null world name selects the page's own script world, where the
// page's globals are visible.
void evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      kReplySource, nullptr, nullptr, nullptr);
}

// Fails the load itself, so the page's fetch rejects and sees no status or body. Failures the page
// should be able to read go through finish with a schemeFailure response instead.
void finishWithError(WebKitURISchemeRequest* request, const char* message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void finish(WebKitURISchemeRequest* request, const SchemeResponse& reply) {
  // g_bytes_new copies the body, so the response does not depend on `reply` once this function
  // returns, even if the engine reads the stream later.
  GBytesPtr bytes(g_bytes_new(reply.body.data(), reply.body.size()));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(reply.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
  if (!reply.contentType.empty()) webkit_uri_scheme_response_set_content_type(response.get(), reply.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps repeated header names as separate entries. The replace that follows leaves a
  // single Content-Type even if the reply's header list already had one.
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The engine takes the page-visible Content-Type from the header map.
  if (!reply.contentType.empty()) soup_message_headers_replace(headers, "Content-Type", reply.contentType.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The part of an invocation a posted-message reply needs.
CommandInvocation replyAddress(const CommandInvocation& invocation) {
  // The reply closure holds this copy until the command finishes, so only the fields set here are
  // carried over and the rest of the invocation need not stay in memory.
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
  // The attachment pointer is used only to read the window label, before dispatch runs. An unknown
  // web view label gives an empty window label rather than a failure.
  const State::Attachment* attachment = state.find(webviewLabel);
  // Copies: a handler may change the set of web views while it runs.
  const std::string windowLabel = attachment != nullptr ? attachment->windowLabel : std::string();
  const std::string viewLabel = webviewLabel;
  DispatchContext context{state.invokeKey, state.access, state.modules, state.runtime, windowLabel,
                          viewLabel};
  // Both nested closures share one responder through this pointer, so it is not copied when a
  // reply is handed from the thread that produced it to the main loop.
  auto shared = std::make_shared<Responder>(std::move(onMainReply));
  return dispatch(invocation, context, [shared](CommandReply reply) {
    tasks::onMain([shared, reply = std::move(reply)]() mutable { (*shared)(std::move(reply)); });
  });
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
    finish(pending.request.get(), schemeFailure(invocation.error()));
    return;
  }
  // The request is shared between the reply closure and the dropped branch below, because which of
  // them needs it is known only after dispatch returns.
  auto request = std::make_shared<RequestPtr>(std::move(pending.request));
  const bool answered = dispatchFrom(state, pending.webviewLabel, *invocation, [request](CommandReply reply) {
    finish(request->get(), schemeReply(reply));
  });
  if (!answered) {
    // The label is looked up again because a handler may have detached the view. If it is gone,
    // the request is simply released, since no page is left waiting on it.
    if (auto* attachment = state.find(pending.webviewLabel)) attachment->dropped.push_back(std::move(*request));
  }
}

// Reads a request body to its end. The engine's body stream reads the page's
// form data synchronously whatever the caller does (an asynchronous read would
// only run the same reads on a worker thread and wake this loop for each), so
// it is read here, on the main thread, in one go.
bool readBody(GInputStream* body, Bytes& out) {
  std::uint8_t chunk[16384];
  while (true) {
    // GLib fills a raw pointer, which the owner below takes over at once so that the early return
    // on failure frees it too. On failure `out` may already hold part of the body.
    GError* rawError = nullptr;
    const gssize n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, &rawError);
    GErrorPtr error(rawError);
    if (n < 0) return false;
    if (n == 0) break;
    // A read may return fewer bytes than asked for, and only zero means the end. With full reads,
    // a body of 40000 bytes arrives as 16384, 16384 and 7232, followed by the final 0.
    out.insert(out.end(), chunk, chunk + n);
  }
  g_input_stream_close(body, nullptr, nullptr);
  return true;
}

HeaderList requestHeaders(WebKitURISchemeRequest* request) {
  HeaderList out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return out;
  // Visits the headers one value at a time in the order they were added, so a name sent twice
  // yields two entries in the list.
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
  // The ENCODED flag keeps percent escapes as they were sent: "/a%2Fb" stays one segment and does
  // not turn into "/a/b".
  GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
  if (!parsed) return std::nullopt;
  return std::string(g_uri_get_path(parsed.get()));
}

void handleSchemeRequest(WebKitURISchemeRequest* rawRequest, gpointer data) {
  // Takes a reference of its own, because the answer may come long after this callback has
  // returned.
  auto request = RequestPtr::retain(rawRequest);
  auto path = requestPath(rawRequest);
  if (!path) {
    finishWithError(rawRequest, "Could not get uri.");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(rawRequest);
  if (method == nullptr) {
    finishWithError(rawRequest, "Internal server error: could not create request.");
    return;
  }
  // Runs before the State is looked up, so a request settled by its method alone needs neither a
  // live Bridge nor an attached view.
  if (auto early = answerByMethod(method)) {
    finish(rawRequest, *early);
    return;
  }

  // The locked pointer keeps the State alive to the end of this function, even if a handler
  // destroys the Bridge meanwhile.
  auto state = static_cast<WeakState*>(data)->lock();
  const std::string* label = state ? state->labelOf(webkit_uri_scheme_request_get_web_view(rawRequest)) : nullptr;
  if (label == nullptr) {
    finish(rawRequest, schemeFailure("failed to acquire webview reference"));
    return;
  }

  PendingBody pending{std::move(request), *label, SchemeRequest{method, std::move(*path), requestHeaders(rawRequest), {}}};
  auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(rawRequest));
  // A request without a body stream is no error: it goes on with empty body bytes.
  if (body && !readBody(body.get(), pending.parsed.body)) {
    finishWithError(pending.request.get(), "Internal server error: could not create request.");
    return;
  }
  answerParsedRequest(*state, pending);
}

// Posted messages.

struct MessageTarget {
  // Weak, because the signal connections that own a target can outlive the Bridge.
  WeakState state;
  std::string webviewLabel;
};

void handlePostedMessage(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer data) {
  const auto* target = static_cast<const MessageTarget*>(data);
  auto state = target->state.lock();
  if (!state) return;
  State::Attachment* attachment = state->find(target->webviewLabel);
  if (attachment == nullptr) return;

  JSCValue* value = webkit_javascript_result_get_js_value(result);
  GCharPtr text(value != nullptr ? jsc_value_to_string(value) : nullptr);
  const char* uri = webkit_web_view_get_uri(attachment->view);
  auto invocation = parsePostedMessage(text ? std::string_view(text.get()) : std::string_view(),
                                       uri != nullptr ? uri : "");
  if (!invocation) {
    evaluate(attachment->view, consoleErrorScript(invocation.error()));
    return;
  }
  WeakState weak = state;
  auto address = replyAddress(*invocation);
  const std::string label = target->webviewLabel;
  // The closure captures the label, not the view, and looks it up when the reply arrives, so a
  // view closed in between is never touched. A false result needs no handling here: unlike a
  // scheme request, a posted message leaves no engine object to hold on to.
  dispatchFrom(*state, label, *invocation, [weak, address, label](CommandReply reply) {
    auto alive = weak.lock();
    if (!alive) return;
    State::Attachment* view = alive->find(label);
    if (view == nullptr) return;
    evaluate(view->view, postedReplyScript(address, std::move(reply), alive->runtime.channelData()));
  });
}

void addScript(WebKitUserContentManager* manager, const std::string& text, bool topFrameOnly) {
  WebKitUserScript* script = webkit_user_script_new(
      text.c_str(), topFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager keeps its own reference, so the one from creation is given up here.
  webkit_user_script_unref(script);
}

}  // namespace

Bridge::Bridge(InvokeKey invokeKey, const CommandGrantTable& grants, const ModuleList& modules, ShellRuntime& runtime,
               const std::vector<scripts::PageScript>& bridgeScripts)
    : state_(std::make_shared<State>(std::move(invokeKey), grants, modules, runtime, bridgeScripts)) {}

Bridge::~Bridge() = default;

void Bridge::registerScheme(WebKitWebContext* context) {
  const std::string scheme(ids::kIpcScheme);
  // The context owns this heap copy of the weak pointer and frees it through the destroy callback.
  // If the context outlives the Bridge, the lock fails and requests get a failure response.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), handleSchemeRequest, new WeakState(state_),  // NOLINT(cppcoreguidelines-owning-memory)
      [](gpointer data) { delete static_cast<WeakState*>(data); });
  // Without this, a page loaded over https would have its requests to the scheme treated as mixed
  // content.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

void Bridge::attach(WebKitWebView* view, std::string windowLabel, std::string webviewLabel) {
  if (auto* previous = state_->find(webviewLabel)) {
    // Must come before the erase: the destructor withdraws only the references of views still in
    // the map, so a forgotten one would be left pointing at this State.
    g_object_weak_unref(G_OBJECT(previous->view), State::onViewFinalized, state_.get());
    state_->views.erase(webviewLabel);
  }
  g_object_weak_ref(G_OBJECT(view), State::onViewFinalized, state_.get());
  state_->views.emplace(webviewLabel, State::Attachment{view, windowLabel, {}});

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string handler(ids::kIpcHandler);
  // A content manager shared by several views gets the handler once; its
  // messages are attributed to the first view attached.
  if (webkit_user_content_manager_register_script_message_handler(manager, handler.c_str()) == FALSE) return;
  const std::string signal = "script-message-received::" + handler;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(handlePostedMessage),
      new MessageTarget{state_, webviewLabel},  // NOLINT(cppcoreguidelines-owning-memory)
      [](gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }, GConnectFlags{});

  // Dropped requests may hold the view; release them when it is destroyed.
  g_signal_connect_data(
      view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        // Only the kept requests go here; the entry itself is removed by onViewFinalized.
        const auto* target = static_cast<const MessageTarget*>(data);
        if (auto state = target->state.lock())
          if (auto* attachment = state->find(target->webviewLabel)) attachment->dropped.clear();
      }),
      new MessageTarget{state_, webviewLabel},  // NOLINT(cppcoreguidelines-owning-memory)
      [](gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }, GConnectFlags{});

  // Scripts with the same injection time run in the order they are added, so keep this order:
  // later ones may rely on what earlier ones set up.
  addScript(manager, scripts::transportShim(), true);
  addScript(manager, scripts::bootstrap(), true);
  addScript(manager, scripts::transport(state_->invokeKey.text()), true);
  addScript(manager, scripts::metadata(windowLabel, webviewLabel), true);
  addScript(manager, scripts::coreBridge(), true);
  // The function wrapper keeps a module's declarations out of the page's global scope. The closing
  // text follows on the same line, so a module script must not end in a line comment without a
  // newline.
  for (const auto& script : state_->modules.scripts()) addScript(manager, "(function () { " + script + " })();", true);
  for (const auto& script : state_->bridgeScripts) addScript(manager, script.text, script.topFrameOnly);
}

void Bridge::evaluateInPage(std::string_view webviewLabel, const std::string& script) {
  // An unknown label is ignored without notice, so callers cannot tell whether the script ran.
  if (auto* attachment = state_->find(webviewLabel)) evaluate(attachment->view, script);
}

}  // namespace trellune
