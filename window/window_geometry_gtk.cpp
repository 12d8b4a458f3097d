/*
 * Turns GDK's logical coordinates into physical pixels by multiplying with a whole scale factor. A
 * window uses the scale of its own widget, a monitor its own, and the pointer that of the monitor
 * it is on. The monitor queries share monitorOf(), so their results have one form, and
 * defaultMonitorAt() searches the list after scaling. A missing GDK object gives an empty result
 * or zeros, not an error.
 */
#include "window/window_geometry_gtk.hpp"

#include <gdk/gdkwayland.h>

#include <algorithm>
#include <string>

#include "engine/client_area_gtk.hpp"

namespace trellune {
namespace {

Monitor monitorOf(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  // GDK gives null when it does not know the model; a std::string cannot be built from null, so
  // the name is then left empty.
  const char* model = gdk_monitor_get_model(monitor);
  auto size = [scale](int w, int h) {
    // Clamped before the cast: a width of -1 would otherwise wrap to a huge unsigned number.
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, w) * scale),
                        static_cast<std::uint32_t>(std::max(0, h) * scale)};
  };
  return Monitor{
      .name = model != nullptr ? std::optional<std::string>(model) : std::nullopt,
      .size = size(geometry.width, geometry.height),
      .position = PhysicalPosition{geometry.x * scale, geometry.y * scale},
      .workAreaPosition = PhysicalPosition{work.x * scale, work.y * scale},
      .workAreaSize = size(work.width, work.height),
      .scaleFactor = static_cast<double>(scale),
  };
}

}  // namespace

int scaleOf(GtkWidget* widget) { return std::max(1, gtk_widget_get_scale_factor(widget)); }

PhysicalSize innerSizeOf(GtkWindow* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = scaleOf(GTK_WIDGET(window));
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, width) * scale),
                      static_cast<std::uint32_t>(std::max(0, height) * scale)};
}

PhysicalPosition innerPositionOf(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0;
  int y = 0;
  if (gdk != nullptr) gdk_window_get_origin(gdk, &x, &y);
  const int scale = scaleOf(GTK_WIDGET(window));
  return PhysicalPosition{x * scale, y * scale};
}

void readWindowGeometry(GtkWindow* window, WindowState& out) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const int scale = scaleOf(GTK_WIDGET(window));
  out.scaleFactor = scale;
  out.innerPosition = innerPositionOf(window);
  out.innerSize = innerSizeOf(window);
  // These two stand as the answer while the window has no GdkWindow; otherwise the frame read
  // below replaces them.
  out.outerPosition = out.innerPosition;
  out.outerSize = out.innerSize;
  if (gdk != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    if (const auto visible = visibleFrame(window)) {
      // A Wayland surface has no known place on the screen: it stays at 0, 0.
      if (!GDK_IS_WAYLAND_WINDOW(gdk)) {
        // The visible part is measured from the frame's corner: a frame at 100, 50 whose visible
        // part starts at 20, 15 gives 120, 65.
        frame.x += visible->x;
        frame.y += visible->y;
      }
      frame.width = visible->width;
      frame.height = visible->height;
    }
    // Scaling comes last, since the frame and its visible part are both logical: at scale 2, 120,
    // 65 becomes 240, 130.
    out.outerPosition = PhysicalPosition{frame.x * scale, frame.y * scale};
    out.outerSize = PhysicalSize{static_cast<std::uint32_t>(std::max(0, frame.width) * scale),
                                 static_cast<std::uint32_t>(std::max(0, frame.height) * scale)};
  }
}

std::optional<Monitor> monitorOfWindow(GtkWindow* window) {
  GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (gdk == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (monitor == nullptr) return std::nullopt;
  return monitorOf(monitor);
}

std::optional<Monitor> defaultPrimaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display need not have a primary monitor; Wayland has no such notion, so null is a normal
  // answer here.
  if (monitor == nullptr) return std::nullopt;
  return monitorOf(monitor);
}

std::vector<Monitor> defaultMonitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(monitorOf(monitor));
  return out;
}

std::optional<Monitor> defaultMonitorAt(double x, double y) {
  for (auto& monitor : defaultMonitors()) {
    const double left = monitor.position.x;
    const double top = monitor.position.y;
    // The left and top edges belong to the monitor, the right and bottom ones do not: with two
    // monitors side by side, each 1920 wide, x = 1920 falls to the second alone. Where areas
    // overlap, as with mirrored screens, the first in GDK's order is taken.
    if (x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height) return monitor;
  }
  return std::nullopt;
}

CursorPosition defaultCursorPosition() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return {};
  double x = 0;
  double y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  // The lookup takes whole logical coordinates, so it gets the position truncated and unscaled.
  // The result keeps the fraction: 100.5 at scale 2 gives 201.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
  const int scale = monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  return CursorPosition{x * scale, y * scale};
}

}  // namespace trellune
