// A window's full screen as the user toggles it (F11, the View menu's item):
// read from the window's state each time, so that a window the window
// manager took out of full screen enters it again on the next toggle.
#pragma once

#include <gtk/gtk.h>

namespace trellune {

inline void toggleFullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0)
    gtk_window_unfullscreen(window);
  else
    gtk_window_fullscreen(window);
}

}  // namespace trellune
