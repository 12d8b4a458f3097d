// The web engine's side of the local asset scheme: each request is resolved
// on the task runtime and answered on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace trellune {

// Answers `request` from the built-in asset table, naming `originText` (the
// requesting web view's origin) in Access-Control-Allow-Origin. Call on the
// main thread; the request is kept alive until it is finished.
void serveAssetRequest(WebKitURISchemeRequest* request, std::string originText);

}  // namespace trellune
