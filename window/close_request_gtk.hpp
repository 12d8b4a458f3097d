// A user's request to close a window (the title bar's button, the window
// manager): the window closes at once unless its page listens for close
// requests and can still decide (recovery/close_request decides); then the
// page hears the request, and a page that cannot answer in time loses its
// say (engine/hung_page_gtk). Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "host/event_sink.hpp"

namespace trellune {

class WebviewRegistry;

// Handles the close requests of `window`, labelled `windowLabel`, until it
// is destroyed; each one first runs `before` (which ends the questions that
// could hold the window, such as a save dialog), whatever it leads to.
// `events` and `webviews` must outlive the window.
void handleCloseRequests(GtkWindow* window, std::string windowLabel, EventSink& events, const WebviewRegistry& webviews,
                         std::function<void()> before);

}  // namespace trellune
