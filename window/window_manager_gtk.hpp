// The shell's windows: creates each configured window with its web view,
// keeps the window table, decides on close requests and raises the exit
// request when the last window is gone.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/event_listeners.hpp"
#include "bridge/gobject_ptr.hpp"
#include "config/result.hpp"
#include "config/settings.hpp"
#include "window/cookie_store_gtk.hpp"

namespace trellune {

struct WindowIcon;

class WindowManager {
 public:
  struct Hooks {
    // Called once for each new web-engine context, before any web view uses it.
    std::function<void(WebKitWebContext*)> prepareContext;
    // Called for each web view before its first page loads.
    std::function<void(WebKitWebView*, const WindowSpec&)> prepareWebView;
    // Called when the user asks to close a window that a page listens on.
    std::function<void(const std::string& label)> closeRequested;
    // Called when the window table becomes empty.
    std::function<void()> exitRequested;
  };

  WindowManager(const WindowIcon& icon, const EventListenerTable& listeners, Hooks hooks);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Creates every window whose settings have `create` set, in order; the first
  // failure is returned.
  Status openConfiguredWindows(std::span<const WindowSpec> windowList);

  GtkWindow* window(std::string_view label) const;
  WebKitWebView* webView(std::string_view label) const;
  std::vector<std::string> labels() const;

 private:
  struct Entry {
    std::string label;
    GtkWindow* window;  // owned by GTK as a toplevel until destroyed
    WebKitWebView* webView;
  };

  Status createWindow(const WindowSpec& windowSettings);
  WebKitWebContext* contextFor(const std::optional<std::string>& dataFolder);
  static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void onDestroy(GtkWidget* widget, gpointer self);
  // Brings every cookie mirror up to date, then raises the exit request.
  void flushThenExit();
  // Raises the exit request once, if no window has opened since.
  void raiseExit();

  const WindowIcon& icon_;
  const EventListenerTable& listeners_;
  Hooks hooks_;
  std::map<std::string, Entry, std::less<>> windows_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> contexts_;  // by data folder ("" = engine default)
  std::map<std::string, std::unique_ptr<CookieStore>> cookieStores_;  // by data folder
  guint exitTimeout_ = 0;
  bool exitRaised_ = false;
  bool automationOffered_ = false;
};

// Whether the environment allows remote automation of the web view.
bool automationAllowed();

}  // namespace trellune
