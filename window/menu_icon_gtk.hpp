// A menu icon's pixels (an Icon item's, the About dialog's) as a pixbuf of
// its own.
#pragma once

#include <gtk/gtk.h>

#include "base/gobject_ptr.hpp"
#include "host/menu_host.hpp"

namespace trellune {

inline GObjectPtr<GdkPixbuf> menuIconPixbuf(const MenuIcon& icon) {
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  return GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
}

}  // namespace trellune
