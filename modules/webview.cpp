#include "modules/webview.hpp"

#include "bridge/runtime.hpp"
#include "modules/geometry_json.hpp"

namespace trellune {
namespace {

using Json = nlohmann::ordered_json;

// The bounds of the addressed web view: absent or empty `label` means the
// invoking one.
Result<WebviewBounds> addressedWebview(const CommandCall& call) {
  auto label = call.optionalArg<std::string>("label");
  if (!label) return Error{label.error()};
  const std::string name = *label && !(*label)->empty() ? **label : std::string(call.webviewLabel);
  auto bounds = call.runtime.webviews().webviewBounds(name);
  if (!bounds) return fail("webview not found");
  return *bounds;
}

}  // namespace

Module webviewModule() {
  Module module;
  module.name = "webview";
  module.commands.push_back({"get_all_webviews", syncHandler([](const CommandCall& call) {
                               Json out = Json::array();
                               for (const auto& view : call.runtime.webviews().webviews())
                                 out.push_back(Json{{"windowLabel", view.windowLabel}, {"label", view.label}});
                               return CommandReply::ok(out);
                             })});
  module.commands.push_back({"webview_position", syncHandler([](const CommandCall& call) {
                               auto bounds = addressedWebview(call);
                               return bounds ? CommandReply::ok(toJson(bounds->position))
                                             : CommandReply::error(bounds.error());
                             })});
  module.commands.push_back({"webview_size", syncHandler([](const CommandCall& call) {
                               auto bounds = addressedWebview(call);
                               return bounds ? CommandReply::ok(toJson(bounds->size))
                                             : CommandReply::error(bounds.error());
                             })});
  module.notImplementedHere = {"internal_toggle_devtools"};
  return module;
}

}  // namespace trellune
