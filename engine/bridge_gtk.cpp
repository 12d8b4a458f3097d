#include "engine/bridge_gtk.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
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
#include "base/unique_function.hpp"
#include "config/identifiers.hpp"

namespace trellune {

using RequestPtr = GObjectPtr<WebKitURISchemeRequest>;

// Wrong-key requests held unanswered per web view. Past this the oldest is
// finished with a network error: the engine keeps a request, its body and
// its task for as long as the page leaves it pending, so letting go of it
// without finishing it would free nothing.
constexpr std::size_t kMaxDroppedPerWebview = 16;

// What a request is failed with when its web view (or the document that sent
// it) is gone, and when the engine cannot hand over its parts.
constexpr std::string_view kNoWebview = "failed to acquire webview reference";
constexpr const char* kUnreadableRequest = "Internal server error: could not create request.";

// A request dropped for a wrong invoke key, held unanswered. The hold is a
// toggle reference: the engine holds its own references while the request
// is live and lets go of them when the page aborts it or its document goes
// away; then `onAbandoned` runs, so that the request is released at once
// rather than at the next commit.
class HeldRequest {
 public:
  HeldRequest(RequestPtr request, std::uint64_t serial, UniqueFunction<void()> onAbandoned)
      : request_(request.get()), serial_(serial), onAbandoned_(std::move(onAbandoned)) {
    g_object_add_toggle_ref(G_OBJECT(request_), &HeldRequest::toggled, this);
    request.reset();  // the toggle reference replaces the plain one
  }
  ~HeldRequest() { g_object_remove_toggle_ref(G_OBJECT(request_), &HeldRequest::toggled, this); }
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;

  std::uint64_t serial() const { return serial_; }

  // Ends a request the page still waits for with a network error.
  void refuse() {
    if (abandoned_) return;
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_BUSY, "too many unanswered requests"));
    webkit_uri_scheme_request_finish_error(request_, error.get());
  }

 private:
  static void toggled(gpointer data, GObject* /*object*/, gboolean isLastRef) {
    auto* self = static_cast<HeldRequest*>(data);
    if (isLastRef == FALSE) return;
    self->abandoned_ = true;
    if (self->onAbandoned_) std::exchange(self->onAbandoned_, nullptr)();
  }

  WebKitURISchemeRequest* request_;
  std::uint64_t serial_;
  bool abandoned_ = false;
  UniqueFunction<void()> onAbandoned_;
};

struct Bridge::State : std::enable_shared_from_this<Bridge::State> {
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
  // Requests dropped for a wrong invoke key, by web view, oldest first:
  // never answered while held; at most kMaxDroppedPerWebview each (past it
  // the oldest is refused); released when the engine lets go of them, and
  // when the web view commits a new document or ends.
  std::map<std::string, std::deque<std::unique_ptr<HeldRequest>>, std::less<>> dropped;
  std::uint64_t nextDropSerial = 0;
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

// Dispatches on the main thread; replies come back there too. `document` is
// the web view's document that sent the invocation, taken when it arrived.
// Returns false when the invocation was dropped.
bool dispatchFrom(State& state, const std::string& webviewLabel, std::uint64_t document,
                  const CommandInvocation& invocation, Responder onMainReply) {
  const WebviewRecord* record = state.webviews.find(webviewLabel);
  // Copies: a handler may change the set of web views while it runs.
  const std::string windowLabel = record != nullptr ? record->windowLabel : std::string();
  const std::string viewLabel = webviewLabel;
  DispatchContext context{state.invokeKey, state.access, state.modules, state.runtime,
                          windowLabel,     viewLabel,    document};
  return dispatch(invocation, context, std::move(onMainReply));
}

// Scheme requests.

// A scheme request whose parts have been read from the engine.
struct PendingBody {
  RequestPtr request;
  std::string webviewLabel;
  std::uint64_t document = 0;  // the web view's document when the request arrived
  SchemeRequest parsed;
};

// Releases the held request `serial` of `label`, if it is still held.
void releaseDropped(State& state, const std::string& label, std::uint64_t serial) {
  auto it = state.dropped.find(label);
  if (it == state.dropped.end()) return;
  auto& held = it->second;
  std::erase_if(held, [serial](const auto& h) { return h->serial() == serial; });
  if (held.empty()) state.dropped.erase(it);
}

void holdDropped(State& state, const std::string& label, RequestPtr request) {
  const std::uint64_t serial = state.nextDropSerial++;
  WeakState weak = state.shared_from_this();
  // Runs inside the engine's release of the request: the release itself
  // waits for the next turn of the loop.
  auto onAbandoned = [weak, label, serial]() {
    main_thread::post([weak, label, serial]() {
      if (auto alive = weak.lock()) releaseDropped(*alive, label, serial);
    });
  };
  auto& held = state.dropped[label];
  held.push_back(std::make_unique<HeldRequest>(std::move(request), serial, onAbandoned));
  while (held.size() > kMaxDroppedPerWebview) {
    held.front()->refuse();
    held.pop_front();
  }
}

void answerParsedRequest(State& state, PendingBody& pending) {
  auto invocation = parseSchemeRequest(std::move(pending.parsed));
  if (!invocation) {
    finishSchemeRequest(pending.request.get(), schemeFailure(invocation.error()));
    return;
  }
  // Kept here until the handler answers; a dropped invocation leaves it here.
  auto request = std::make_shared<RequestPtr>(std::move(pending.request));
  WeakState weak = state.shared_from_this();
  const std::string label = pending.webviewLabel;
  const std::uint64_t document = pending.document;
  const bool answered = dispatchFrom(
      state, label, document, *invocation, Responder([request, weak, label, document](CommandReply reply) {
        // The engine drops the requests of a document that goes; should one
        // still be open, the reply is not handed to whatever came next.
        auto alive = weak.lock();
        if (!alive || alive->webviews.currentDocument(label) != document) {
          finishSchemeRequest(request->get(), schemeFailure(kNoWebview));
          return;
        }
        finishSchemeRequest(request->get(), schemeReply(std::move(reply)));
      }));
  if (!answered && state.webviews.find(pending.webviewLabel) != nullptr)
    holdDropped(state, pending.webviewLabel, std::move(*request));
}

// A request body being read. The engine's body stream (its form data, which
// may come from files) can poll: what it has in memory is read at once with
// non-blocking reads, so a small body costs no turn of the loop and no
// thread; past kMaxInlineBodyBytes, or when a read would block, the rest is
// read asynchronously, a non-blocking read on this loop that waits for data
// without holding the window. The chunks double up to 4 MiB, so the loop
// runs between them, and nothing past kMaxSchemeBodyBytes + 1 bytes is
// ever read. The first read asks for the declared length and one byte more
// (or kFirstBodyChunk when none is declared), so that a small body costs
// neither a large buffer nor the zeroing of one.
struct BodyRead {
  WeakState state;
  PendingBody pending;
  GObjectPtr<GInputStream> stream;
  std::size_t filled = 0;
  std::size_t chunk = 0;  // the size of the next read
};

constexpr std::size_t kFirstBodyChunk = std::size_t{4} << 10;
constexpr std::size_t kMaxBodyChunk = std::size_t{4} << 20;
constexpr std::size_t kMaxInlineBodyBytes = std::size_t{1} << 20;

void readBodyChunk(std::unique_ptr<BodyRead> read);

// Room for the next chunk at the end of the body; returns its size.
std::size_t growBody(BodyRead& read) {
  // Up to one byte past the cap, so that a larger body is seen as such.
  const std::size_t want = std::min(read.chunk, kMaxSchemeBodyBytes + 1 - read.filled);
  read.chunk = std::min(read.chunk * 2, kMaxBodyChunk);
  read.pending.parsed.body.resize(read.filled + want);
  return want;
}

// Counts `n` bytes read (0 at the end of the stream). Returns the read when
// more is to come; otherwise it has answered the request.
std::unique_ptr<BodyRead> bodyRead(std::unique_ptr<BodyRead> read, std::size_t n) {
  WebKitURISchemeRequest* request = read->pending.request.get();
  read->filled += n;
  if (read->filled > kMaxSchemeBodyBytes) {
    finishSchemeRequest(request, schemeFailure(bodyTooLargeText()));
    return nullptr;
  }
  if (n > 0) return read;
  read->pending.parsed.body.resize(read->filled);
  // Everything has been read: closing now costs no I/O (an asynchronous
  // close would take a thread for each request).
  g_input_stream_close(read->stream.get(), nullptr, nullptr);
  auto state = read->state.lock();
  if (!state || state->webviews.find(read->pending.webviewLabel) == nullptr) {
    finishSchemeRequest(request, schemeFailure(kNoWebview));
    return nullptr;
  }
  answerParsedRequest(*state, read->pending);
  return nullptr;
}

void bodyChunkRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* rawError = nullptr;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &rawError);
  GErrorPtr error(rawError);
  if (n < 0) {
    failSchemeRequest(read->pending.request.get(), kUnreadableRequest);
    return;
  }
  if (auto more = bodyRead(std::move(read), static_cast<std::size_t>(n))) readBodyChunk(std::move(more));
}

void readBodyChunk(std::unique_ptr<BodyRead> read) {
  const std::size_t want = growBody(*read);
  BodyRead* raw = read.release();
  g_input_stream_read_async(raw->stream.get(), raw->pending.parsed.body.data() + raw->filled, want,
                            G_PRIORITY_DEFAULT, nullptr, bodyChunkRead, raw);
}

// Reads what the stream has at hand, then goes on asynchronously if need be.
void readBody(std::unique_ptr<BodyRead> read) {
  auto* pollable = G_IS_POLLABLE_INPUT_STREAM(read->stream.get()) ? G_POLLABLE_INPUT_STREAM(read->stream.get())
                                                                  : nullptr;
  while (pollable != nullptr && read->filled < kMaxInlineBodyBytes &&
         g_pollable_input_stream_can_poll(pollable) != FALSE) {
    const std::size_t want = growBody(*read);
    GError* rawError = nullptr;
    const gssize n = g_pollable_input_stream_read_nonblocking(
        pollable, read->pending.parsed.body.data() + read->filled, want, nullptr, &rawError);
    GErrorPtr error(rawError);
    if (n < 0) {
      if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
        failSchemeRequest(read->pending.request.get(), kUnreadableRequest);
        return;
      }
      break;
    }
    read = bodyRead(std::move(read), static_cast<std::size_t>(n));
    if (!read) return;
  }
  readBodyChunk(std::move(read));
}

// The declared length of the body, when the request states one.
std::optional<std::uint64_t> declaredLength(const HeaderList& headers) {
  const std::string* value = findHeader(headers, "Content-Length");
  if (value == nullptr || value->empty() || value->size() > 19) return std::nullopt;
  if (!std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoull(*value);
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
    failSchemeRequest(rawRequest, kUnreadableRequest);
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
    finishSchemeRequest(rawRequest, schemeFailure(kNoWebview));
    return;
  }

  PendingBody pending{std::move(request), record->label, record->document,
                      SchemeRequest{method, std::move(*path), requestHeaders(rawRequest), {}}};
  const auto length = declaredLength(pending.parsed.headers);
  if (length && *length > kMaxSchemeBodyBytes) {
    finishSchemeRequest(rawRequest, schemeFailure(bodyTooLargeText()));
    return;
  }
  auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(rawRequest));
  if (!body) {
    answerParsedRequest(*state, pending);
    return;
  }
  const std::size_t first = length ? std::min<std::size_t>(*length + 1, kMaxBodyChunk) : kFirstBodyChunk;
  readBody(std::unique_ptr<BodyRead>(new BodyRead{state, std::move(pending), std::move(body), 0, first}));
}

// Posted messages.

struct MessageTarget {
  WeakState state;
  std::string webviewLabel;
};

// The length of a posted string in UTF-16 code units, read from the engine
// without copying the string; 0 for other values (they are turned into short
// texts).
std::size_t messageLength(JSCValue* value) {
  if (jsc_value_is_string(value) == FALSE) return 0;
  auto length = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "length"));
  if (!length || jsc_value_is_number(length.get()) == FALSE) return 0;
  return static_cast<std::size_t>(jsc_value_to_double(length.get()));
}

void handlePostedMessage(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* result, gpointer data) {
  const auto* target = static_cast<const MessageTarget*>(data);
  auto state = target->state.lock();
  if (!state) return;
  const WebviewRecord* record = state->webviews.find(target->webviewLabel);
  if (record == nullptr) return;

  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value != nullptr && messageLength(value) > kMaxPostedMessageLength) {
    state->webviews.evaluateScript(target->webviewLabel, consoleErrorScript(postedMessageTooLargeText()));
    return;
  }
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
  const std::uint64_t document = record->document;
  PageDocument owner{label, document, std::string(documentTokenOf(invocation->headers))};
  dispatchFrom(*state, label, document, *invocation,
               Responder([weak, address, owner = std::move(owner)](CommandReply reply) {
                 auto alive = weak.lock();
                 if (!alive) return;
                 // A first filter: a reply for a document that the shell
                 // knows has gone is dropped here, and the next document
                 // only hears that some callback id found nothing. A reply
                 // that the engine runs in the next document all the same
                 // (it got there before the shell heard of the commit) is
                 // dropped by the page, whose token it does not carry.
                 if (alive->webviews.currentDocument(owner.webviewLabel) != owner.document) {
                   const bool failed = reply.kind == CommandReply::Kind::Error;
                   alive->webviews.evaluateScript(owner.webviewLabel,
                                                  droppedDeliveryScript(failed ? address.error : address.callback));
                   return;
                 }
                 alive->webviews.evaluateScript(
                     owner.webviewLabel,
                     postedReplyScript(address, std::move(reply), alive->runtime.channelData(), owner));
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
  webviews.onDocumentGone([weak](const WebviewRecord& record) {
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

