// What a predefined menu item does when the user chooses it: an editing
// command in its window's web view, a change of the window, the Quit
// request, or the About dialog over the window. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "host/menu_host.hpp"
#include "window/menus_gtk.hpp"

namespace trellune {

// Acts on `window`, the window that shows the chosen item; `about` is what
// the About item's dialog shows.
void performMenuRole(MenuRole role, const AboutInfo& about, GtkWindow* window, const MenusGtk::Hooks& hooks);

}  // namespace trellune
