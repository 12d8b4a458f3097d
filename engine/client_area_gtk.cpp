/*
 * Finds positions inside a GTK window by translating widget coordinates to the top-level window
 * and subtracting the origin of the window's child. The visible frame is found another way, by
 * uniting the allocations of the window's children.
 */
#include "engine/client_area_gtk.hpp"

#include "base/signal.hpp"

namespace trellune {

GtkWindow* topLevelWindowOf(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  // GTK returns the topmost ancestor even when that is not a window, so the result is tested
  // before the cast.
  return top != nullptr && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

GdkPoint clientAreaOrigin(GtkWindow* window) {
  GdkPoint origin{0, 0};
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
  if (content == nullptr || !gtk_widget_translate_coordinates(content, GTK_WIDGET(window), 0, 0, &origin.x, &origin.y))
    return GdkPoint{0, 0};
  return origin;
}

GdkPoint positionInClientArea(GtkWidget* widget) {
  GtkWindow* top = topLevelWindowOf(widget);
  if (top == nullptr) return GdkPoint{0, 0};
  GdkPoint position{0, 0};
  if (!gtk_widget_translate_coordinates(widget, GTK_WIDGET(top), 0, 0, &position.x, &position.y)) return GdkPoint{0, 0};
  const GdkPoint origin = clientAreaOrigin(top);
  // With the content at y 40 below a title bar, a widget at y 100 in the window is at y 60 here.
  return GdkPoint{position.x - origin.x, position.y - origin.y};
}

std::optional<GdkRectangle> visibleFrame(GtkWindow* window) {
  // GTK puts the "csd" class on windows whose decorations it draws itself.
  if (!gtk_style_context_has_class(gtk_widget_get_style_context(GTK_WIDGET(window)), "csd")) return std::nullopt;
  std::optional<GdkRectangle> frame;
  // forall, not foreach: the title bar is an internal child of the window.
  const auto widen = bindCallback(&frame, [](std::optional<GdkRectangle>& frame, GtkWidget* child) {
    if (!gtk_widget_get_visible(child)) return;
    GtkAllocation allocation{};
    gtk_widget_get_allocation(child, &allocation);
    if (allocation.width <= 1 && allocation.height <= 1) return;  // not allocated yet
    // The first child starts the frame; a union with a zero rectangle could pull the corner to 0,
    // 0.
    if (frame)
      gdk_rectangle_union(&*frame, &allocation, &*frame);
    else
      frame = allocation;
  });
  gtk_container_forall(GTK_CONTAINER(window), widen.function, widen.data);
  return frame;
}

}  // namespace trellune
