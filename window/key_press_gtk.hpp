// A toolkit key event as the plain KeyPress that the browser view's key
// decisions read.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "browsing/view_keys.hpp"

namespace trellune {

static_assert(GDK_KEY_F3 == keysym::kF3 && GDK_KEY_F5 == keysym::kF5 && GDK_KEY_F11 == keysym::kF11 &&
                  GDK_KEY_Left == keysym::kLeft && GDK_KEY_Right == keysym::kRight &&
                  GDK_KEY_Return == keysym::kReturn && GDK_KEY_KP_Enter == keysym::kKeypadEnter &&
                  GDK_KEY_Escape == keysym::kEscape && GDK_KEY_f == keysym::kLowerF && GDK_KEY_g == keysym::kLowerG &&
                  GDK_KEY_p == keysym::kLowerP && GDK_KEY_r == keysym::kLowerR,
              "the toolkit's key values are X keysyms");

// The keysyms the event's key gives in each of the user's layouts, unshifted,
// in layout order, for a key whose own keysym is not Latin.
inline std::uint32_t keysymOf(const GdkEventKey* event) {
  if (event->keyval < 0x100 || event->keyval >= 0xff00 || event->window == nullptr) return event->keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals, &count))
    return event->keyval;
  std::vector<std::uint32_t> unshifted;
  for (gint i = 0; i < count; ++i) {
    if (keys[i].level == 0) unshifted.push_back(keyvals[i]);
  }
  g_free(keys);
  g_free(keyvals);
  return latinKeysym(event->keyval, unshifted.data(), unshifted.size());
}

inline KeyPress keyPressOf(const GdkEventKey* event) {
  return KeyPress{.keysym = keysymOf(event),
                  .control = (event->state & GDK_CONTROL_MASK) != 0,
                  .shift = (event->state & GDK_SHIFT_MASK) != 0,
                  .alt = (event->state & GDK_MOD1_MASK) != 0,
                  .super = (event->state & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_MOD4_MASK)) != 0};
}

}  // namespace trellune
