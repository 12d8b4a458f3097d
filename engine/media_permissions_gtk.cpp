#include "engine/media_permissions_gtk.hpp"

#include <utility>

#include "base/signal.hpp"
#include "engine/question_dialog_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"

namespace trellune {
namespace {

// Questions that may wait for one web view; a page that asks more often
// than the user answers gets the rest denied.
constexpr std::size_t kMaxPending = 8;

// The origin of the web view's main frame, as the engine writes it; empty
// when it has none (an opaque origin, no address yet).
std::string mainFrameOrigin(WebKitWebView* view) {
  const gchar* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  GCharPtr text(origin != nullptr ? webkit_security_origin_to_string(origin) : nullptr);
  if (origin != nullptr) webkit_security_origin_unref(origin);
  return text ? std::string(text.get()) : std::string();
}

// What an engine request asks, if it is of a kind that asks the user.
Capabilities askedBy(WebKitPermissionRequest* request) {
  Capabilities asked;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    asked.screen = webkit_user_media_permission_is_for_display_device(media);
    // A display capture is kept apart from the camera even if the engine also reports it as video.
    // A screen request with sound thus yields screen and microphone, with camera false.
    asked.camera = !asked.screen && webkit_user_media_permission_is_for_video_device(media);
    asked.microphone = webkit_user_media_permission_is_for_audio_device(media);
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    asked.location = true;
  }
  return asked;
}

void settle(WebKitPermissionRequest* request, bool allowed) {
  if (allowed)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
}

GtkWindow* windowOf(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // `gtk_widget_get_toplevel` returns the topmost ancestor whatever it is, so a view not yet
  // placed in a window would come back as itself; the checks turn that into null.
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Handed to GLib callbacks: the permissions and the web view's label.
struct Call {
  // Not owned. Destroying the permissions releases each record, which disconnects these callbacks
  // or destroys the dialog they hang on.
  MediaPermissions* self;
  std::string label;
};

}  // namespace

MediaPermissions::~MediaPermissions() {
  for (auto& [label, asking] : asking_) release(asking);
}

void MediaPermissions::watch(WebKitWebView* view, const std::string& label) {
  ended(label);
  Asking& asking = asking_[label];
  asking.view = view;
  SignalConnections& handlers = asking.viewHandlers;
  handlers += connectSignal<&MediaPermissions::request>(view, "permission-request", this);
  handlers += connectSignal<&MediaPermissions::query>(view, "query-permission-state", this);
  handlers += connectSignal(view, "load-changed", this,
                            [](MediaPermissions& permissions, WebKitWebView* v, WebKitLoadEvent event) {
                              if (event != WEBKIT_LOAD_COMMITTED) return;
                              if (const WebviewRecord* record = permissions.webviews_.find(v))
                                permissions.documentWent(record->label);
                            });
  handlers += connectSignal(view, "web-process-terminated", this,
                            [](MediaPermissions& permissions, WebKitWebView* v, WebKitWebProcessTerminationReason) {
                              if (const WebviewRecord* record = permissions.webviews_.find(v))
                                permissions.documentWent(record->label);
                            });
  handlers += connectSignalOwning(view, "destroy", std::make_unique<Call>(Call{this, label}),
                                  [](Call& call, GtkWidget*) { call.self->ended(call.label); });
}

gboolean MediaPermissions::request(WebKitWebView* view, WebKitPermissionRequest* request) {
  const std::string origin = mainFrameOrigin(view);
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    // Never opens a dialog: the answer follows from what the user has already decided for this
    // origin. Returning TRUE tells the engine that the request is handled.
    settle(request, !origin.empty() && answers_.deviceInfoAllowed(origin));
    return TRUE;
  }
  const Capabilities asked = askedBy(request);
  if (!asked.any()) return FALSE;  // the engine's default
  const WebviewRecord* record = webviews_.find(view);
  // Without an origin there is nothing to file an answer under, and without a record no document
  // to tie the request to.
  if (origin.empty() || record == nullptr) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  if (auto known = answers_.answer(origin, asked)) {
    settle(request, *known);
    return TRUE;
  }
  Asking& asking = asking_[record->label];
  // The request under the open dialog still counts, as it leaves the queue only when answered:
  // with one shown and seven waiting, the next is denied.
  if (asking.pending.size() >= kMaxPending) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  asking.view = view;
  // The reference keeps the request answerable after this handler returns. The document id lets a
  // later answer be checked against the page then loaded.
  asking.pending.push_back(
      Pending{GObjectPtr<WebKitPermissionRequest>::retain(request), asked, origin, record->document});
  pump(record->label);
  return TRUE;
}

gboolean MediaPermissions::query(WebKitWebView* view, WebKitPermissionStateQuery* query) {
  // A frame's request is asked and remembered under the page's origin, so
  // its query reads the answer there too.
  const std::string origin = mainFrameOrigin(view);
  if (origin.empty()) return FALSE;
  auto state = answers_.state(origin, webkit_permission_state_query_get_name(query));
  if (!state) return FALSE;
  switch (*state) {
    case ConsentState::Granted:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_GRANTED);
      break;
    case ConsentState::Denied:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
      break;
    case ConsentState::Prompt:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_PROMPT);
      break;
  }
  return TRUE;
}

void MediaPermissions::pump(const std::string& label) {
  auto it = asking_.find(label);
  if (it == asking_.end()) return;
  Asking& asking = it->second;
  if (asking.dialog) return;
  const WebviewRecord* record = webviews_.find(label);
  // Settled without a question: the document went, or an earlier answer
  // now covers the request.
  while (!asking.pending.empty()) {
    Pending& front = asking.pending.front();
    std::optional<bool> settled;
    if (!answerStands(front.document, record ? std::optional(record->document) : std::nullopt))
      settled = false;
    else
      settled = answers_.answer(front.origin, front.asked);
    if (!settled) break;
    settle(front.request.get(), *settled);
    asking.pending.pop_front();
  }
  if (asking.pending.empty()) return stopWaiting(asking);

  GtkWindow* window = windowOf(asking.view);
  if (window == nullptr || !gtk_window_is_active(window)) {
    // Asks once the window has the focus.
    if (window != nullptr && asking.awaitedWindow != window) {
      stopWaiting(asking);
      asking.awaitedWindow = window;
      asking.awaitHandler = connectSignalOwning(window, "notify::is-active", std::make_unique<Call>(Call{this, label}),
                                                [](Call& call, GObject* w, GParamSpec*) {
                                                  if (gtk_window_is_active(GTK_WINDOW(w))) call.self->pump(call.label);
                                                });
    }
    return;
  }
  stopWaiting(asking);

  const Pending& front = asking.pending.front();
  const ConsentQuestion question = consentQuestion(front.asked, front.origin);
  GtkWidget* dialog = newQuestionDialog(window, {.title = question.title,
                                                 .message = question.message,
                                                 .detail = question.detail,
                                                 .refuse = question.deny,
                                                 .accept = question.allow});
  // The toolkit's own reference goes when the dialog is destroyed; this one
  // keeps the pointer valid until the dialog is let go here.
  asking.dialog = GObjectPtr<GtkWidget>::retain(dialog);
  asking.dialogHandlers.disconnect();
  asking.dialogHandlers += connectSignalOwning(
      dialog, "response", std::make_unique<Call>(Call{this, label}),
      [](Call& call, GtkDialog*, gint response) { call.self->answered(call.label, response == GTK_RESPONSE_ACCEPT); });
  asking.dialogHandlers += connectSignalOwning(dialog, "destroy", std::make_unique<Call>(Call{this, label}),
                                               [](Call& call, GtkWidget*) { call.self->dialogDestroyed(call.label); });
  gtk_widget_show(dialog);
}

void MediaPermissions::answered(const std::string& label, bool allowed) {
  auto it = asking_.find(label);
  if (it == asking_.end() || !it->second.dialog) return;
  Asking& asking = it->second;
  // Closed first: nothing else answers this dialog.
  closeDialog(asking);
  if (!asking.pending.empty()) {
    Pending front = std::move(asking.pending.front());
    asking.pending.pop_front();
    const WebviewRecord* record = webviews_.find(label);
    if (answerStands(front.document, record ? std::optional(record->document) : std::nullopt)) {
      answers_.record(front.origin, front.asked, allowed);
      settle(front.request.get(), allowed);
    } else {
      webkit_permission_request_deny(front.request.get());
    }
  }
  pump(label);
}

void MediaPermissions::dialogDestroyed(const std::string& label) {
  auto it = asking_.find(label);
  // Closed here already: the dialog was taken before it was destroyed.
  if (it == asking_.end() || !it->second.dialog) return;
  Asking& asking = it->second;
  asking.dialog.reset();
  // Its window is going: nothing is asked over it again.
  stopWaiting(asking);
  for (auto& pending : asking.pending) webkit_permission_request_deny(pending.request.get());
  asking.pending.clear();
}

void MediaPermissions::closeDialog(Asking& asking) {
  // Taken before it is destroyed, so that its "destroy" finds it gone.
  GObjectPtr<GtkWidget> dialog = std::move(asking.dialog);
  if (dialog) gtk_widget_destroy(dialog.get());
}

void MediaPermissions::documentWent(const std::string& label) {
  auto it = asking_.find(label);
  if (it == asking_.end()) return;
  Asking& asking = it->second;
  stopWaiting(asking);
  closeDialog(asking);
  for (auto& pending : asking.pending) webkit_permission_request_deny(pending.request.get());
  asking.pending.clear();
}

void MediaPermissions::stopWaiting(Asking& asking) {
  asking.awaitedWindow = nullptr;
  asking.awaitHandler.disconnect();
}

void MediaPermissions::ended(const std::string& label) {
  auto it = asking_.find(label);
  if (it == asking_.end()) return;
  release(it->second);
  asking_.erase(it);
}

// Lets go of a web view: its handlers, its dialog, and its waiting requests,
// which are denied.
void MediaPermissions::release(Asking& asking) {
  asking.viewHandlers.disconnect();
  stopWaiting(asking);
  closeDialog(asking);
  for (auto& pending : asking.pending) webkit_permission_request_deny(pending.request.get());
  asking.pending.clear();
}

}  // namespace trellune
