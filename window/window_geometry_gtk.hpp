// Where windows, monitors and the pointer are, read from GDK and given in
// physical pixels (logical pixels times the scale factor). Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "host/window_host.hpp"

namespace trellune {

// The widget's scale factor, 1 at least.
int scaleOf(GtkWidget* widget);
PhysicalSize innerSizeOf(GtkWindow* window);
// The client area's top-left corner on the screen; 0, 0 before the window
// is realized.
PhysicalPosition innerPositionOf(GtkWindow* window);
// Fills the scale factor and the inner and outer position and size of
// `state`; the outer frame is the visible one, without the shadow the
// toolkit draws.
void readWindowGeometry(GtkWindow* window, WindowState& state);

// The monitor that shows most of `window`; none for no window or one not
// realized.
std::optional<Monitor> monitorOfWindow(GtkWindow* window);
// On the default display; none or empty without one.
std::optional<Monitor> defaultPrimaryMonitor();
std::vector<Monitor> defaultMonitors();
// The monitor whose area holds the point, in physical pixels.
std::optional<Monitor> defaultMonitorAt(double x, double y);
// The pointer's position, scaled by the monitor it is on; 0, 0 without one.
CursorPosition defaultCursorPosition();

}  // namespace trellune
