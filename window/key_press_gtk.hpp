// A toolkit key event as the plain KeyPress that the browser view's key
// decisions read.
#pragma once

#include <gtk/gtk.h>

#include "browsing/view_keys.hpp"

namespace trellune {

static_assert(GDK_KEY_F3 == keysym::kF3 && GDK_KEY_F5 == keysym::kF5 && GDK_KEY_Left == keysym::kLeft &&
                  GDK_KEY_Right == keysym::kRight && GDK_KEY_Return == keysym::kReturn &&
                  GDK_KEY_KP_Enter == keysym::kKeypadEnter && GDK_KEY_Escape == keysym::kEscape &&
                  GDK_KEY_f == keysym::kLowerF && GDK_KEY_g == keysym::kLowerG && GDK_KEY_r == keysym::kLowerR,
              "the toolkit's key values are X keysyms");

inline KeyPress keyPressOf(const GdkEventKey* event) {
  return KeyPress{.keysym = event->keyval,
                  .control = (event->state & GDK_CONTROL_MASK) != 0,
                  .shift = (event->state & GDK_SHIFT_MASK) != 0,
                  .alt = (event->state & GDK_MOD1_MASK) != 0,
                  .super = (event->state & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_MOD4_MASK)) != 0};
}

}  // namespace trellune
