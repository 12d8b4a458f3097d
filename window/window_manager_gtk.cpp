#include "window/window_manager_gtk.hpp"

#include <memory>
#include <utility>

#include "assets/window_icon.hpp"
#include "config/identifiers.hpp"
#include "window/data_dir.hpp"

namespace trellune {
namespace {

constexpr std::string_view kCloseRequested = "close-requested";
// At most this long, the exit waits for the cookie mirrors to be written.
constexpr guint kExitFlushSeconds = 3;

std::string shellEvent(std::string_view suffix) { return std::string(ids::kEventPrefix) + std::string(suffix); }

void applySettings(WebKitWebView* view, const WindowSpec& windowSettings) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The engine's own user agent: no override.
  g_object_set(settings,                                                 //
               "enable-javascript", !windowSettings.javascriptDisabled,  //
               "enable-webgl", TRUE,                                     //
               "enable-webaudio", TRUE,                                  //
               "enable-page-cache", TRUE,                                //
               "javascript-can-access-clipboard", FALSE,                 //
               "enable-back-forward-navigation-gestures", FALSE,         //
               "enable-developer-extras", FALSE,                         //
               nullptr);
}

// Developer tools stay closed whatever the page does.
gboolean refuseInspector(WebKitWebInspector*, gpointer) { return TRUE; }

// Files dragged onto the window are the shell's to report, never the
// engine's to open.
bool carriesFiles(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    g_autofree gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    if (g_strcmp0(name, "text/uri-list") == 0) return true;
  }
  return false;
}

gboolean onDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carriesFiles(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean onDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carriesFiles(context)) return FALSE;
  gtk_drag_finish(context, TRUE, FALSE, time);
  return TRUE;
}

}  // namespace

bool automationAllowed() {
  auto value = processEnv(ids::kAutomationEnv);
  return value && *value == "true";
}

WindowManager::WindowManager(const WindowIcon& icon, const EventListenerTable& listeners, Hooks hooks)
    : icon_(icon), listeners_(listeners), hooks_(std::move(hooks)) {}

WindowManager::~WindowManager() {
  if (exitTimeout_ != 0) g_source_remove(exitTimeout_);
  for (auto& [label, entry] : windows_) {
    g_signal_handlers_disconnect_by_data(entry.window, this);
    gtk_widget_destroy(GTK_WIDGET(entry.window));
  }
}

WebKitWebContext* WindowManager::contextFor(const std::optional<std::string>& dataFolder) {
  const std::string key = dataFolder.value_or("");
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second.get();

  GObjectPtr<WebKitWebContext> context;
  if (dataFolder) {
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", dataFolder->c_str(), "base-cache-directory", dataFolder->c_str(), nullptr));
    context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    cookieStores_.emplace(
        key, std::make_unique<CookieStore>(webkit_website_data_manager_get_cookie_manager(manager.get()), *dataFolder));
  } else {
    context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  }

  // Only the first context the shell creates may be automated.
  if (!automationOffered_ && automationAllowed()) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer manager) -> WebKitWebView* {
                                          auto* wm = static_cast<WindowManager*>(manager);
                                          auto labels = wm->labels();
                                          return labels.empty() ? nullptr : wm->webView(labels.front());
                                        }),
                                        self);
                     }),
                     this);
  }
  automationOffered_ = true;

  if (hooks_.prepareContext) hooks_.prepareContext(context.get());
  return contexts_.emplace(key, std::move(context)).first->second.get();
}

Status WindowManager::openConfiguredWindows(std::span<const WindowSpec> windowList) {
  for (const auto& windowSettings : windowList)
    if (windowSettings.create)
      if (auto status = createWindow(windowSettings); !status) return status;
  return okStatus();
}

Status WindowManager::createWindow(const WindowSpec& windowSettings) {
  if (auto valid = validateIcon(icon_); !valid) return valid;

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, std::string(windowSettings.title).c_str());
  gtk_window_set_default_size(window, static_cast<gint>(windowSettings.width),
                              static_cast<gint>(windowSettings.height));
  if (windowSettings.minWidth || windowSettings.minHeight || windowSettings.maxWidth || windowSettings.maxHeight) {
    GdkGeometry geometry{};
    int mask = 0;
    if (windowSettings.minWidth || windowSettings.minHeight) {
      geometry.min_width = static_cast<gint>(windowSettings.minWidth.value_or(0));
      geometry.min_height = static_cast<gint>(windowSettings.minHeight.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (windowSettings.maxWidth || windowSettings.maxHeight) {
      geometry.max_width = static_cast<gint>(windowSettings.maxWidth.value_or(G_MAXSHORT));
      geometry.max_height = static_cast<gint>(windowSettings.maxHeight.value_or(G_MAXSHORT));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_resizable(window, windowSettings.resizable);
  gtk_window_set_deletable(window, windowSettings.closable);
  gtk_window_set_decorated(window, windowSettings.decorations);
  gtk_window_set_keep_above(window, windowSettings.alwaysOnTop);
  gtk_window_set_keep_below(window, windowSettings.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, windowSettings.skipTaskbar);
  gtk_window_set_accept_focus(window, windowSettings.focusable);
  if (windowSettings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);

  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      const_cast<guchar*>(icon_.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon_.width),
      static_cast<int>(icon_.height), static_cast<int>(icon_.width * 4), nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());

  const auto dataFolder = windowSettings.incognito ? std::nullopt : webDataFolder(ids::kIdentifier);
  WebKitWebContext* context = contextFor(dataFolder);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                //
                                            "web-context", context,                              //
                                            "is-controlled-by-automation", automationAllowed(),  //
                                            nullptr));
  applySettings(view, windowSettings);
  g_signal_connect(webkit_web_view_get_inspector(view), "open-window", G_CALLBACK(refuseInspector), nullptr);
  if (windowSettings.dragDropEnabled) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(onDragMotion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(onDragDrop), nullptr);
  }
  if (hooks_.prepareWebView) hooks_.prepareWebView(view, windowSettings);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  windows_.emplace(std::string(windowSettings.label), Entry{std::string(windowSettings.label), window, view});
  g_object_set_data_full(G_OBJECT(window), "trellune-label",
                         g_strndup(windowSettings.label.data(), windowSettings.label.size()), g_free);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);

  // The first page waits until the text file's cookies that the store lacks
  // are in it, so it finds its logins.
  auto load = [this, label = std::string(windowSettings.label), url = std::string(windowSettings.url)] {
    if (WebKitWebView* target = webView(label)) webkit_web_view_load_uri(target, url.c_str());
  };
  if (auto store = cookieStores_.find(dataFolder.value_or("")); store != cookieStores_.end())
    store->second->whenReady(load);
  else
    load();
  if (windowSettings.maximized) gtk_window_maximize(window);
  if (windowSettings.fullscreen) gtk_window_fullscreen(window);
  if (windowSettings.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (windowSettings.focus) gtk_window_present(window);
  }
  return okStatus();
}

gboolean WindowManager::onDeleteEvent(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* wm = static_cast<WindowManager*>(self);
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "trellune-label"));
  if (label != nullptr && wm->listeners_.listensOnWindow(shellEvent(kCloseRequested), label)) {
    if (wm->hooks_.closeRequested) wm->hooks_.closeRequested(label);
    return TRUE;  // a page listens: the window stays open
  }
  return FALSE;  // destroyed at once
}

void WindowManager::onDestroy(GtkWidget* widget, gpointer self) {
  auto* wm = static_cast<WindowManager*>(self);
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "trellune-label"));
  if (label != nullptr) wm->windows_.erase(std::string(label));
  if (wm->windows_.empty()) wm->flushThenExit();
}

void WindowManager::flushThenExit() {
  // A cookie store that does not answer does not keep the process alive.
  if (exitTimeout_ == 0)
    exitTimeout_ = g_timeout_add_seconds(kExitFlushSeconds, +[](gpointer self) -> gboolean {
      auto* wm = static_cast<WindowManager*>(self);
      wm->exitTimeout_ = 0;
      wm->raiseExit();
      return G_SOURCE_REMOVE;
    }, this);
  auto left = std::make_shared<std::size_t>(cookieStores_.size());
  if (*left == 0) return raiseExit();
  for (auto& [folder, store] : cookieStores_)
    store->flush([this, left] {
      if (--*left == 0) raiseExit();
    });
}

void WindowManager::raiseExit() {
  if (exitRaised_ || !windows_.empty()) return;
  exitRaised_ = true;
  if (exitTimeout_ != 0) g_source_remove(std::exchange(exitTimeout_, 0));
  if (hooks_.exitRequested) hooks_.exitRequested();
}

GtkWindow* WindowManager::window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.window;
}

WebKitWebView* WindowManager::webView(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.webView;
}

std::vector<std::string> WindowManager::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, entry] : windows_) out.push_back(label);
  return out;
}

}  // namespace trellune
