// The shell's windows: creates each configured window around the web view
// that the web engine makes for it, keeps the window table, reports what
// happens to each window to the event system, hands close requests to
// window/close_request_gtk and the end of the last window to
// window/shell_exit_gtk. It is the WindowHost of the command modules.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "config/settings.hpp"
#include "host/event_sink.hpp"
#include "host/window_host.hpp"
#include "window/shell_exit_gtk.hpp"

namespace trellune {

struct WindowIcon;
class WebEngine;
class DesktopTheme;

class WindowManager final : public WindowHost {
 public:
  struct Hooks {
    // Called with paths dropped or dragged onto a window, before the page hears of them.
    std::function<void(const std::vector<std::string>& paths)> filesDragged;
    // Called when the window table becomes empty.
    std::function<void()> exitRequested;
  };

  // The engine must outlive the windows.
  WindowManager(const WindowIcon& icon, WebEngine& engine, EventSink& events, Hooks hooks);
  ~WindowManager() override;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Creates every window whose settings have `create` set, in order; the first
  // failure is returned.
  Status openConfiguredWindows(std::span<const WindowSpec> windowList);

  GtkWindow* window(std::string_view label) const;

  // Ends the shell the way closing its last window does: every window is
  // destroyed (its listeners hear "destroyed"), then the exit request
  // follows once the cookie copies are written. Page listeners of close
  // requests have no say.
  void closeAll();

  // WindowHost.
  std::vector<std::string> windowLabels() const override;
  std::optional<WindowState> windowState(std::string_view label) const override;
  std::optional<Monitor> currentMonitor(std::string_view label) const override;
  std::optional<Monitor> primaryMonitor() const override;
  std::optional<Monitor> monitorFromPoint(double x, double y) const override;
  std::vector<Monitor> availableMonitors() const override;
  CursorPosition cursorPosition() const override;
  void setMaximized(std::string_view label, bool maximized) override;

  struct Entry;

 private:
  Status createWindow(const WindowSpec& windowSettings);
  GtkWindow* buildWindow(const WindowSpec& windowSettings) const;
  Entry& addEntry(const WindowSpec& windowSettings, GtkWindow* window);
  void placeWebView(Entry& entry, GtkWidget* view, const WindowSpec& windowSettings);
  void connectWindowEvents(Entry& entry);
  void show(GtkWindow* window, const WindowSpec& windowSettings) const;
  void windowDestroyed(Entry& entry);
  // The window of that label in the table; null when there is none.
  const Entry* entryOf(std::string_view label) const;

  const WindowIcon& icon_;
  WebEngine& engine_;
  EventSink& events_;
  Hooks hooks_;
  std::unique_ptr<DesktopTheme> theme_;
  std::vector<std::unique_ptr<Entry>> windows_;  // in creation order
  ShellExit exit_;
};

}  // namespace trellune
