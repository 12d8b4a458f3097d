// A hung page cannot hold its window: whether the engine reports a web
// view's web process as not responding, and the close that follows when it
// does so soon after the user asked to close. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>

namespace trellune {

// How long after a close request the engine's report of a hung page still
// closes the window.
inline constexpr std::chrono::seconds kHungCloseWindow{10};

// Whether the engine reports `view`'s web process as not responding (it
// checks when the page is sent input, and gives it 3 s to answer).
bool pageHung(WebKitWebView* view);

// The user asked to close `window` and its page listens: destroys `window`
// if within `within` the engine reports `view`'s web process as not
// responding. A later request starts over.
void closeIfPageHangs(WebKitWebView* view, GtkWidget* window, std::chrono::milliseconds within = kHungCloseWindow);

}  // namespace trellune
