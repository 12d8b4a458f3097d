// A hung page cannot hold its window: when the user asks to close a window
// whose page listens, the shell asks the page for a no-op answer in a script
// world of its own, and closes the window if no answer comes by the
// deadline (recovery/hang_probe), or when the engine reports the page's web
// process as not responding. A script dialog that the page shows pauses the
// deadline. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace trellune {

// Watches `view` from now on, until it is finalized, so that a script
// dialog shown before a close request pauses that request's probe too.
void watchForHangs(WebKitWebView* view);

// Whether `view`'s page is known to be hung: the engine reports its web
// process as not responding, or a probe went unanswered. A close request
// then closes the window as if nothing listened.
bool pageHung(WebKitWebView* view);

// A close request of `window` went to a listener of `view`'s page: asks the
// page, unless a probe is pending already (it goes on, not restarted), and
// destroys `window` if the page does not answer in time.
void closeIfPageHangs(WebKitWebView* view, GtkWidget* window);

}  // namespace trellune
