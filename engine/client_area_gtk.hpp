// Where a top-level window's client area starts inside the window's own
// surface. With decorations drawn by the toolkit (its title bar and shadow,
// as under Wayland) the surface is larger than the client area; with
// decorations drawn by the desktop the two start at the same point.
#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace trellune {

// The top-level window that `widget` is in; null when it is in none (not yet
// placed, or in a popup).
GtkWindow* topLevelWindowOf(GtkWidget* widget);

// The client area is the window's child: the content below any title bar
// that the toolkit draws. Its top-left corner in the coordinates of the
// window's surface, in logical pixels; 0, 0 for a window without a child.
GdkPoint clientAreaOrigin(GtkWindow* window);

// `widget`'s top-left corner in the client area of its top-level window, in
// logical pixels; 0, 0 when it is not inside a realized top-level window.
GdkPoint positionInClientArea(GtkWidget* widget);

// With decorations that the toolkit draws, the surface also holds an
// invisible shadow around them: the visible frame is where the surface's
// children are (the title bar and the client area), in the surface's
// coordinates. nullopt when the desktop draws the decorations, whose frame
// extents are then exact.
std::optional<GdkRectangle> visibleFrame(GtkWindow* window);

}  // namespace trellune
