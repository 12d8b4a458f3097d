/*
 * Opens the shell's top-level windows, keeps an entry for each in windows_, and turns toolkit
 * signals into events for the page. createWindow() builds the GTK window, adds its entry, puts the
 * web view in, connects the signals and then shows it; the order matters, since the later steps
 * work on the entry. While the manager lives, GTK's "destroy" signal takes a window out of the
 * table: windowDestroyed() drops the entry and hands over to exit_ once none is left. Queries look
 * the entry up by label and read the live window.
 */
#include "window/window_manager_gtk.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "assets/window_icon.hpp"
#include "base/gobject_ptr.hpp"
#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "config/identifiers.hpp"
#include "engine/web_engine_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"
#include "window/browser_view_gtk.hpp"
#include "window/close_request_gtk.hpp"
#include "window/desktop_theme.hpp"
#include "window/file_drops_gtk.hpp"
#include "window/window_geometry_gtk.hpp"

namespace trellune {

// One window and what the shell remembers of it.
struct WindowManager::Entry {
  WindowManager* manager = nullptr;
  std::string label;
  GtkWindow* window = nullptr;  // owned by GTK as a toplevel until destroyed
  // GTK has no getter for this flag or the next, so windowState() reports what the window's spec
  // asked for.
  bool maximizable = true;
  bool minimizable = true;
  bool alwaysOnTop = false;
  // Last reported geometry and scale, so that only changes become events.
  std::optional<PhysicalSize> size;
  std::optional<PhysicalPosition> position;
  // No real scale is 0, since scaleOf() gives 1 at least, so the first scale notification is
  // reported whatever its value.
  int scale = 0;
  EventSink* events = nullptr;
  // The web view's keys, mouse buttons and find bar; goes before the widgets.
  std::unique_ptr<BrowserView> browser;
  // Its handlers on the window and the web view. Last, so that they go
  // first: the entry is freed inside the window's "destroy", and no other
  // handler of it may run after.
  SignalConnections connections;
};

namespace {

std::string shellEvent(std::string_view suffix) { return std::string(ids::kEventPrefix) + std::string(suffix); }

}  // namespace

// exit_ takes its callback from hooks_, because the parameter has been moved from by then. Members
// are initialized in the order the class declares them, so hooks_ must stay declared before exit_.
// The lambda reads windows_ when it is called, not now, so it sees windows opened in the meantime.
WindowManager::WindowManager(const WindowIcon& icon, WebEngine& engine, EventSink& events, Hooks hooks)
    : icon_(icon),
      engine_(engine),
      events_(events),
      hooks_(std::move(hooks)),
      exit_(
          engine, [this] { return !windows_.empty(); }, hooks_.exitRequested) {
  // The desktop has one theme, but the event goes to the windows one by one, under the label of
  // each.
  theme_ = std::make_unique<DesktopTheme>([this](Theme theme) {
    for (const auto& entry : windows_)
      events_.emitToWindow(entry->label, shellEvent("theme-changed"), theme == Theme::Dark ? "dark" : "light");
  });
}

WindowManager::~WindowManager() {
  for (auto& entry : windows_) {
    // Disconnecting first keeps the "destroy" handler from running: windowDestroyed() would erase
    // from windows_ during this loop and start the exit. The browser view goes next, while its
    // widgets still exist.
    entry->connections.disconnect();
    entry->browser.reset();
    gtk_widget_destroy(GTK_WIDGET(entry->window));
  }
}

// Specs with `create` unset are passed over. The first failure ends the loop and is returned;
// windows opened before it stay open.
Status WindowManager::openConfiguredWindows(std::span<const WindowSpec> windowList) {
  for (const auto& windowSettings : windowList)
    if (windowSettings.create)
      if (auto status = createWindow(windowSettings); !status) return status;
  return okStatus();
}

Status WindowManager::createWindow(const WindowSpec& windowSettings) {
  main_thread::require("WindowManager::createWindow");
  // Checked before any widget exists, so a bad icon leaves no half-built window behind.
  // buildWindow() then relies on the icon being valid.
  if (auto valid = validateIcon(icon_); !valid) return valid;
  GtkWindow* window = buildWindow(windowSettings);
  // The reference stays good while other windows are added: the table holds pointers to entries,
  // so its growth does not move the entries themselves.
  Entry& entry = addEntry(windowSettings, window);
  WebKitWebView* view = engine_.createWebView(windowSettings);
  // The engine is made: the portal has had that long to answer.
  theme_->settle();
  placeWebView(entry, GTK_WIDGET(view), windowSettings);
  // Connected before the window is shown, so that its first configure and focus signals are
  // already reported.
  connectWindowEvents(entry);
  engine_.loadWhenReady(entry.label, std::string(windowSettings.url));
  show(window, windowSettings);
  events_.emitToAll(shellEvent("window-created"), {{"label", entry.label}});
  events_.emitToAll(shellEvent("webview-created"), {{"label", entry.label}});
  return okStatus();
}

// The toplevel with its title, size limits, behaviour and icon; not shown yet.
GtkWindow* WindowManager::buildWindow(const WindowSpec& windowSettings) const {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, std::string(windowSettings.title).c_str());
  gtk_window_set_default_size(window, static_cast<gint>(windowSettings.width),
                              static_cast<gint>(windowSettings.height));
  if (windowSettings.minWidth || windowSettings.minHeight || windowSettings.maxWidth || windowSettings.maxHeight) {
    GdkGeometry geometry{};
    int mask = 0;
    if (windowSettings.minWidth || windowSettings.minHeight) {
      // One limit is enough to set the hint, and the other side gets a value that does not bind.
      // With a minimum width of 400 alone, the minimum is 400 by 0; with a maximum width of 800
      // alone, the maximum is 800 by G_MAXSHORT.
      geometry.min_width = static_cast<gint>(windowSettings.minWidth.value_or(0));
      geometry.min_height = static_cast<gint>(windowSettings.minHeight.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (windowSettings.maxWidth || windowSettings.maxHeight) {
      geometry.max_width = static_cast<gint>(windowSettings.maxWidth.value_or(G_MAXSHORT));
      geometry.max_height = static_cast<gint>(windowSettings.maxHeight.value_or(G_MAXSHORT));
      // The mask tells GTK which fields of `geometry` count: without this bit the zeros in the
      // maximum fields are ignored, not taken as a limit.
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

  // The pixbuf borrows the icon's pixels and does not copy them, so they must outlive it and the
  // window that holds it; the null arguments mean that nothing is freed with it. The cast is
  // needed because the function takes a non-const pointer, though the pixels are not written here.
  // Rows are packed RGBA at four bytes a pixel: an icon 32 wide has a row length of 128 bytes.
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      const_cast<guchar*>(icon_.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon_.width),
      static_cast<int>(icon_.height), static_cast<int>(icon_.width * 4), nullptr, nullptr));
  // The window takes its own reference, so the local one can go at the end of this function.
  gtk_window_set_icon(window, pixbuf.get());
  return window;
}

WindowManager::Entry& WindowManager::addEntry(const WindowSpec& windowSettings, GtkWindow* window) {
  auto owned = std::make_unique<Entry>();
  owned->manager = this;
  owned->events = &events_;
  // Copied, so the entry does not depend on how long the spec's text lives.
  owned->label = std::string(windowSettings.label);
  owned->window = window;
  owned->maximizable = windowSettings.maximizable;
  owned->minimizable = windowSettings.minimizable;
  owned->alwaysOnTop = windowSettings.alwaysOnTop;
  windows_.push_back(std::move(owned));
  return *windows_.back();
}

// The web view fills the window's content box, in an overlay that holds the
// find bar over it; a menu bar, when the page sets one, goes above it. File
// drops on it reach the page as window events.
void WindowManager::placeWebView(Entry& entry, GtkWidget* view, const WindowSpec& windowSettings) {
  if (windowSettings.dragDropEnabled) reportFileDrops(WEBKIT_WEB_VIEW(view), entry.label, events_, hooks_.filesDragged);
  if (automationAllowed()) {
    // A window driven by automation closes when its web view asks, as a
    // browser's would; the page has no say in it.
    entry.connections += connectSignal(view, "close", &entry,
                                       [](Entry& e, WebKitWebView*) { gtk_widget_destroy(GTK_WIDGET(e.window)); });
  }
  entry.browser = std::make_unique<BrowserView>(entry.window, WEBKIT_WEB_VIEW(view), entry.label);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed from the end and set to expand, so a bar packed from the start sits above it and takes
  // just its own height.
  gtk_box_pack_end(GTK_BOX(content), entry.browser->content(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(entry.window), content);
}

void WindowManager::show(GtkWindow* window, const WindowSpec& windowSettings) const {
  // Asked for before the window is shown, so that it opens in that state and does not first appear
  // at its default size. GTK remembers both requests for a window that is not yet on the screen.
  if (windowSettings.maximized) gtk_window_maximize(window);
  if (windowSettings.fullscreen) gtk_window_fullscreen(window);
  if (windowSettings.visible) {
    gtk_widget_show_all(GTK_WIDGET(window));
    if (windowSettings.focus) gtk_window_present(window);
  }
}

namespace {

// Window signals: each reaches the page as a window event.

gboolean onConfigure(WindowManager::Entry& entry, GtkWidget* widget, GdkEventConfigure*) {
  auto* window = GTK_WINDOW(widget);
  const PhysicalSize size = innerSizeOf(window);
  const PhysicalPosition position = innerPositionOf(window);
  auto& events = *entry.events;
  // GTK sends this signal for moves and resizes alike, so each half is compared with the last
  // report: a window dragged from 10, 10 to 30, 10 emits "move" alone. An empty optional differs
  // from every value, so the first signal emits both.
  if (entry.size != size) {
    entry.size = size;
    events.emitToWindow(entry.label, shellEvent("resize"), {{"width", size.width}, {"height", size.height}});
  }
  if (entry.position != position) {
    entry.position = position;
    events.emitToWindow(entry.label, shellEvent("move"), {{"x", position.x}, {"y", position.y}});
  }
  // FALSE lets GTK's own handling of the signal go on; TRUE would stop it here. The focus handlers
  // return it for the same reason.
  return FALSE;
}

gboolean onFocusIn(WindowManager::Entry& entry, GtkWidget*, GdkEventFocus*) {
  entry.events->emitToWindow(entry.label, shellEvent("focus"), nullptr);
  return FALSE;
}

gboolean onFocusOut(WindowManager::Entry& entry, GtkWidget*, GdkEventFocus*) {
  entry.events->emitToWindow(entry.label, shellEvent("blur"), nullptr);
  return FALSE;
}

void onScaleChanged(WindowManager::Entry& entry, GObject* object, GParamSpec*) {
  const int scale = scaleOf(GTK_WIDGET(object));
  if (scale == entry.scale) return;
  entry.scale = scale;
  // The physical size changes with the scale even when the logical one does not: 800 by 600 at
  // scale 2 is 1600 by 1200. entry.size is left as it was, so the next configure signal still
  // reports the new size as a "resize".
  const PhysicalSize size = innerSizeOf(GTK_WINDOW(object));
  const nlohmann::ordered_json payload{{"scaleFactor", static_cast<double>(scale)},
                                       {"size", {{"width", size.width}, {"height", size.height}}}};
  entry.events->emitToWindow(entry.label, shellEvent("scale-change"), payload);
}

}  // namespace

// Each window signal reaches the page as a window event; a close request
// waits for the page when it listens for it.
void WindowManager::connectWindowEvents(Entry& entry) {
  GtkWindow* window = entry.window;
  // The callback holds the entry by plain pointer, so it must not run once windowDestroyed() has
  // freed the entry.
  handleCloseRequests(window, entry.label, events_, engine_.webviews(), [engine = &engine_, e = &entry] {
    engine->cancelSaveQuestions(e->label);
    if (e->browser) e->browser->closeDialogs();
  });
  SignalConnections& connections = entry.connections;
  connections += connectSignal(window, "destroy", &entry, [](Entry& e, GtkWidget*) { e.manager->windowDestroyed(e); });
  connections += connectSignal<&onConfigure>(window, "configure-event", &entry);
  connections += connectSignal<&onFocusIn>(window, "focus-in-event", &entry);
  connections += connectSignal<&onFocusOut>(window, "focus-out-event", &entry);
  connections += connectSignal<&onScaleChanged>(window, "notify::scale-factor", &entry);
}

void WindowManager::windowDestroyed(Entry& entry) {
  // A copy, because erasing the entry below frees its label; `entry` itself must not be used after
  // that line. The event goes out first, while the window is still in the table.
  const std::string label = entry.label;
  events_.emitToWindow(label, shellEvent("destroyed"), nullptr);
  std::erase_if(windows_, [&](const auto& e) { return e.get() == &entry; });
  if (windows_.empty()) exit_.lastWindowGone();
}

void WindowManager::closeAll() {
  main_thread::require("WindowManager::closeAll");
  // With no window there is no "destroy" signal to start the exit, so it is started directly.
  if (windows_.empty()) return exit_.lastWindowGone();
  // Each destruction takes its entry out of the table.
  while (!windows_.empty()) {
    const Entry* first = windows_.front().get();
    gtk_widget_destroy(GTK_WIDGET(first->window));
    // If the front entry is still there, its window was not taken out, and going on would loop
    // forever. `first` may point to a freed entry by now, so it is compared and not dereferenced.
    if (!windows_.empty() && windows_.front().get() == first) break;
  }
}

// A linear search in the order of opening; the first entry with that label is the answer, and null
// means there is none.
const WindowManager::Entry* WindowManager::entryOf(std::string_view label) const {
  for (const auto& entry : windows_)
    if (entry->label == label) return entry.get();
  return nullptr;
}

GtkWindow* WindowManager::window(std::string_view label) const {
  const Entry* entry = entryOf(label);
  return entry != nullptr ? entry->window : nullptr;
}

std::vector<std::string> WindowManager::windowLabels() const {
  std::vector<std::string> out;
  for (const auto& entry : windows_) out.push_back(entry->label);
  return out;
}

std::optional<WindowState> WindowManager::windowState(std::string_view label) const {
  main_thread::require("WindowManager::windowState");
  const Entry* entry = entryOf(label);
  if (entry == nullptr) return std::nullopt;

  GtkWindow* window = entry->window;
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Before the window is realized there is no GdkWindow, so no state flag is set: fullscreen and
  // minimized then read as false.
  const GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};

  WindowState out;
  out.title = gtk_window_get_title(window) != nullptr ? gtk_window_get_title(window) : "";
  readWindowGeometry(window, out);
  out.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  out.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  out.maximized = gtk_window_is_maximized(window) != FALSE;
  out.focused = gtk_window_is_active(window) != FALSE;
  out.decorated = gtk_window_get_decorated(window) != FALSE;
  out.resizable = gtk_window_get_resizable(window) != FALSE;
  out.maximizable = entry->maximizable;
  out.minimizable = entry->minimizable;
  out.closable = gtk_window_get_deletable(window) != FALSE;
  out.visible = gtk_widget_get_visible(widget) != FALSE;
  out.enabled = gtk_widget_get_sensitive(widget) != FALSE;
  // Either source is enough: the spec's wish, or the window manager's own report, which also
  // covers a window the user put on top.
  out.alwaysOnTop = entry->alwaysOnTop || (state & GDK_WINDOW_STATE_ABOVE) != 0;
  out.theme = theme_->current();
  return out;
}

std::optional<Monitor> WindowManager::currentMonitor(std::string_view label) const {
  // An unknown label gives a null window, which monitorOfWindow() answers with no monitor.
  return monitorOfWindow(window(label));
}

std::optional<Monitor> WindowManager::primaryMonitor() const { return defaultPrimaryMonitor(); }

std::vector<Monitor> WindowManager::availableMonitors() const { return defaultMonitors(); }

std::optional<Monitor> WindowManager::monitorFromPoint(double x, double y) const { return defaultMonitorAt(x, y); }

CursorPosition WindowManager::cursorPosition() const { return defaultCursorPosition(); }

// An unknown label is ignored. The call is a request to the window manager, so windowState() may
// still report the old state right after it.
void WindowManager::setMaximized(std::string_view label, bool maximized) {
  main_thread::require("WindowManager::setMaximized");
  GtkWindow* w = window(label);
  if (w == nullptr) return;
  if (maximized)
    gtk_window_maximize(w);
  else
    gtk_window_unmaximize(w);
}

}  // namespace trellune
