// What command modules may learn about and do to the shell's windows,
// addressed by label. The window layer implements it on the main thread;
// module tests use a fake.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geometry.hpp"

namespace trellune {

enum class Theme { Light, Dark };

// One window as the page may query it; positions and sizes in physical pixels.
struct WindowState {
  std::string title;
  double scaleFactor = 1;
  PhysicalPosition innerPosition;
  PhysicalPosition outerPosition;
  PhysicalSize innerSize;
  PhysicalSize outerSize;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool alwaysOnTop = false;
  Theme theme = Theme::Light;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Every window's label, in creation order.
  virtual std::vector<std::string> windowLabels() const = 0;
  // Nothing when no window has that label.
  virtual std::optional<WindowState> windowState(std::string_view label) const = 0;

  // The monitor the window is on; nothing when it cannot be told.
  virtual std::optional<Monitor> currentMonitor(std::string_view label) const = 0;
  virtual std::optional<Monitor> primaryMonitor() const = 0;
  virtual std::optional<Monitor> monitorFromPoint(double x, double y) const = 0;
  virtual std::vector<Monitor> availableMonitors() const = 0;
  // The pointer on the desktop, in physical pixels.
  virtual CursorPosition cursorPosition() const = 0;

  virtual void setMaximized(std::string_view label, bool maximized) = 0;
};

}  // namespace trellune
