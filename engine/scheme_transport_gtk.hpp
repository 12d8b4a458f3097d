// The bridge's "ipc" scheme: each request is read (address, method,
// headers, then its body, see bridge/request_body_reader), parsed,
// dispatched, and answered with the reply; a request with a wrong invoke
// key is held unanswered (engine/held_requests_gtk). Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include "engine/bridge_endpoint_gtk.hpp"

namespace trellune {

// Registers the "ipc" scheme on `context` and marks it secure. Requests that
// come once the endpoint has gone are refused.
void registerBridgeScheme(WebKitWebContext* context, WeakEndpoint endpoint);

}  // namespace trellune
