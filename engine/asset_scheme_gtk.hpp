// The web engine's side of the local asset scheme: each request is resolved
// on the task runtime and answered on the main thread.
#pragma once

#include <webkit2/webkit2.h>

namespace trellune {

class TaskRuntime;
class WebviewRegistry;

// Registers the local asset scheme on `context`, secure, answering from the
// built-in asset table and naming the requesting web view's origin (from its
// record in `webviews`, "null" for an unknown view) as the allowed reader.
// Requests are resolved on `tasks`. Both must outlive the context's requests.
void registerAssetScheme(WebKitWebContext* context, const WebviewRegistry& webviews, TaskRuntime& tasks);

}  // namespace trellune
