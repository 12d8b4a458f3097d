#include "engine/desktop_links_gtk.hpp"

#include <utility>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "engine/client_area_gtk.hpp"
#include "engine/question_dialog_gtk.hpp"

namespace trellune {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kOpenUriInterface = "org.freedesktop.portal.OpenURI";
constexpr int kPortalTimeoutMs = 5000;

void tellNotOpened(std::string_view scheme, std::string_view reason) {
  g_printerr("trellune: a %.*s: link was not opened: %.*s\n", static_cast<int>(scheme.size()), scheme.data(),
             static_cast<int>(reason.size()), reason.data());
}

// What one hand-off carries through its asynchronous steps.
struct HandOff {
  std::string scheme;
  std::string uri;
  GObjectPtr<GAppInfo> app;
  GObjectPtr<GAppLaunchContext> launch;
};

// The desktop's default program for `scheme`, if it has one.
GObjectPtr<GAppInfo> handlerOf(const std::string& scheme) {
  return GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
}

// Errors that mean the session has no portal that opens addresses (nothing
// on the bus under its name, or something without that interface): the
// desktop's default program opens it instead. Any other failure, a time-out
// among them, may have opened it already.
bool noPortal(const GError* error) {
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
      return true;
    default:
      return false;
  }
}

void launchHandler(std::unique_ptr<HandOff> handOff) {
  GAppInfo* app = handOff->app.get();
  GAppLaunchContext* launch = handOff->launch.get();
  GList uris{.data = handOff->uri.data(), .next = nullptr, .prev = nullptr};
  const AsyncReady ready =
      asyncReady(std::move(handOff), [](std::unique_ptr<HandOff> done, GObject* source, GAsyncResult* result) {
        GError* error = nullptr;
        if (!g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error)) {
          const GErrorPtr owned(error);
          tellNotOpened(done->scheme, owned->message);
        }
      });
  g_app_info_launch_uris_async(app, &uris, launch, nullptr, ready.ready, ready.data);
}

void callPortal(std::unique_ptr<HandOff> handOff, GDBusConnection* bus) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GVariant* arguments = g_variant_new("(ssa{sv})", "", handOff->uri.c_str(), &options);
  const AsyncReady ready =
      asyncReady(std::move(handOff), [](std::unique_ptr<HandOff> done, GObject* source, GAsyncResult* result) {
        GError* error = nullptr;
        const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
        if (reply) return;
        const GErrorPtr owned(error);
        if (noPortal(owned.get()))
          launchHandler(std::move(done));
        else
          tellNotOpened(done->scheme, owned->message);
      });
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kOpenUriInterface, "OpenURI", arguments, G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, ready.ready, ready.data);
}

// Opens the address through the portal, or without one with `app`.
void handOver(std::string scheme, std::string uri, GAppInfo* app) {
  GdkDisplay* display = gdk_display_get_default();
  auto handOff = std::make_unique<HandOff>(HandOff{
      .scheme = std::move(scheme),
      .uri = std::move(uri),
      .app = GObjectPtr<GAppInfo>::retain(app),
      .launch = GObjectPtr<GAppLaunchContext>::adopt(
          display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)) : nullptr),
  });
  const AsyncReady ready =
      asyncReady(std::move(handOff), [](std::unique_ptr<HandOff> waiting, GObject*, GAsyncResult* result) {
        const GObjectPtr<GDBusConnection> bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
        if (bus)
          callPortal(std::move(waiting), bus.get());
        else
          launchHandler(std::move(waiting));
      });
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, ready.ready, ready.data);
}

// Handed to GLib callbacks: the links and a web view's label.
struct Call {
  DesktopLinks* self;
  std::string label;
};

}  // namespace

// A watched web view: its handlers, which end with it or with this.
struct DesktopLinks::Watched {
  WebKitWebView* view = nullptr;
  SignalConnections connections;
};

// The open question of one web view. Its dialog is alive as long as this
// exists: whoever ends the dialog first (the answer, its window's end, the
// web view's) takes this away, and no one else sees the dialog any more.
struct DesktopLinks::Question {
  GtkWidget* dialog = nullptr;
  std::string scheme;
  std::string uri;
  GObjectPtr<GAppInfo> app;
  SignalConnections handlers;  // of the dialog
};

DesktopLinks::DesktopLinks() = default;

DesktopLinks::~DesktopLinks() {
  while (!questions_.empty()) {
    const std::string label = questions_.begin()->first;
    if (auto question = takeQuestion(label)) gtk_widget_destroy(question->dialog);
  }
}

void DesktopLinks::watch(WebKitWebView* view, const std::string& label) {
  viewGone(label);
  auto watched = std::make_unique<Watched>();
  watched->view = view;
  auto connect = [&](const char* signal, auto fn) {
    watched->connections += connectSignalOwning(view, signal, std::make_unique<Call>(Call{this, label}), fn);
  };
  // A press in the view begins the user's next action.
  auto pressed = [](Call& call, GtkWidget*, GdkEvent* event) -> gboolean {
    if (event->type != GDK_TOUCH_UPDATE && event->type != GDK_TOUCH_END && event->type != GDK_TOUCH_CANCEL)
      call.self->links_.userActed(call.label, gdk_event_get_time(event));
    return FALSE;
  };
  connect("button-press-event", pressed);
  connect("key-press-event", pressed);
  connect("touch-event", pressed);
  connect("decide-policy",
          [](Call& call, WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
            return call.self->decide(call.label, decision, type);
          });
  connect("destroy", [](Call& call, GtkWidget*) { call.self->viewGone(call.label); });
  watched_[label] = std::move(watched);
}

// Navigations of every frame come here; a request for a new window does
// not, and opens nothing as before.
gboolean DesktopLinks::decide(const std::string& label, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) return FALSE;
  const LinkDecision decided =
      links_.decide(label, LinkNavigation{
                               .uri = uri,
                               .userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
                               .redirect = webkit_navigation_action_is_redirect(action) != FALSE,
                           });
  if (decided.outcome == LinkOutcome::Show) return FALSE;
  webkit_policy_decision_ignore(decision);
  if (decided.outcome == LinkOutcome::Dropped) {
    tellNotOpened(decided.scheme, decided.reason);
    return TRUE;
  }
  const GObjectPtr<GAppInfo> app = handlerOf(decided.scheme);
  if (!app) {
    if (decided.outcome == LinkOutcome::Ask) links_.questionClosed(label);
    tellNotOpened(decided.scheme, "no program opens links of this kind");
    return TRUE;
  }
  if (decided.outcome == LinkOutcome::Open)
    handOver(decided.scheme, uri, app.get());
  else
    ask(label, decided, uri, app.get());
  return TRUE;
}

void DesktopLinks::ask(const std::string& label, const LinkDecision& decision, const std::string& uri, GAppInfo* app) {
  main_thread::require("DesktopLinks::ask");
  const auto watched = watched_.find(label);
  GtkWindow* window = watched != watched_.end() ? topLevelWindowOf(GTK_WIDGET(watched->second->view)) : nullptr;
  if (window == nullptr) {
    links_.questionClosed(label);
    return tellNotOpened(decision.scheme, "the web view has no window to ask in");
  }
  const ExternalLinkQuestion texts = externalLinkQuestion(decision.scheme, g_app_info_get_display_name(app));
  GtkWidget* dialog = newQuestionDialog(window, {.title = texts.title,
                                                 .message = texts.message,
                                                 .detail = texts.detail,
                                                 .refuse = texts.cancel,
                                                 .accept = texts.open});

  auto question = std::make_unique<Question>();
  question->dialog = dialog;
  question->scheme = decision.scheme;
  question->uri = uri;
  question->app = GObjectPtr<GAppInfo>::retain(app);
  question->handlers +=
      connectSignalOwning(dialog, "response", std::make_unique<Call>(Call{this, label}),
                          [](Call& call, GtkDialog*, gint response) { call.self->answered(call.label, response); });
  question->handlers += connectSignalOwning(dialog, "destroy", std::make_unique<Call>(Call{this, label}),
                                            [](Call& call, GtkWidget*) { call.self->dialogGone(call.label); });
  questions_[label] = std::move(question);
  gtk_widget_show(dialog);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a copy, as the label may live in what the call frees
void DesktopLinks::answered(std::string label, int response) {
  auto question = takeQuestion(label);
  if (!question) return;
  if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT)
    links_.answered(question->scheme, response == GTK_RESPONSE_ACCEPT);
  if (response == GTK_RESPONSE_ACCEPT) handOver(question->scheme, question->uri, question->app.get());
  gtk_widget_destroy(question->dialog);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a copy, as the label may live in what the call frees
void DesktopLinks::dialogGone(std::string label) {
  // Nothing opens; the question simply ends.
  takeQuestion(label);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a copy, as the label may live in what the call frees
void DesktopLinks::viewGone(std::string label) {
  if (auto question = takeQuestion(label)) gtk_widget_destroy(question->dialog);
  watched_.erase(label);
  links_.forget(label);
}

std::unique_ptr<DesktopLinks::Question> DesktopLinks::takeQuestion(const std::string& label) {
  auto it = questions_.find(label);
  if (it == questions_.end()) return nullptr;
  std::unique_ptr<Question> question = std::move(it->second);
  questions_.erase(it);
  question->handlers.disconnect();
  links_.questionClosed(label);
  return question;
}

}  // namespace trellune
