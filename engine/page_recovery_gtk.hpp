// Brings a web view's page back by itself: loads it again when its web
// process ends (crash, memory limit, killed), backing off while it keeps
// ending (the shell's own page-stopped page, with a Reload button, shows
// meanwhile), and retries a main-frame load that failed for a network reason,
// later or when the network returns, keeping the engine's error page
// meanwhile. Ends the web process with the web view, so that a stopped or
// looping one is never left behind. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

namespace trellune {

// Watches `view` from now on, until it is finalized.
void attachPageRecovery(WebKitWebView* view);

}  // namespace trellune
