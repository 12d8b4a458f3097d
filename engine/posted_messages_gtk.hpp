// The bridge's "ipc" script message handler: a message the page posts is
// bounded (kMaxPostedMessageLength), parsed, dispatched, and its reply
// evaluated in the page for the document that sent it. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "engine/bridge_endpoint_gtk.hpp"

namespace trellune {

// Registers the "ipc" handler on `manager`, its messages attributed to the
// web view `webviewLabel`. False when `manager` has the handler already (a
// content manager shared by several views: its messages stay with the
// first view). Messages that come once the endpoint or the web view has
// gone are dropped.
bool receivePostedMessages(WebKitUserContentManager* manager, WeakEndpoint endpoint, std::string webviewLabel);

}  // namespace trellune
