/*
 * Answers queries about web views from the runtime's host, without changing them. The position and
 * size commands both go through addressedWebview, which picks the label and fetches the bounds, so
 * they share its default and its error; the listing command takes no label.
 */
#include "modules/webview.hpp"

#include "bridge/runtime.hpp"
#include "modules/geometry_json.hpp"

namespace trellune {
namespace {

using Json = nlohmann::ordered_json;

// The bounds of the addressed web view: absent or empty `label` means the
// invoking one.
Result<WebviewBounds> addressedWebview(const CommandCall& call) {
  TRELLUNE_TRY(auto label, call.optionalArg<std::string>("label"));
  const std::string name = label && !label->empty() ? *label : std::string(call.webviewLabel);
  auto bounds = call.runtime.webviews().webviewBounds(name);
  if (!bounds) return fail("webview not found");
  return *bounds;
}

// Entries follow the host's order, and no web views give an empty array, not an error.
CommandReply allWebviews(const CommandCall& call) {
  Json out = Json::array();
  for (const auto& view : call.runtime.webviews().webviews())
    out.push_back(Json{{"windowLabel", view.windowLabel}, {"label", view.label}});
  return CommandReply::ok(out);
}

CommandReply position(const CommandCall& call) {
  TRELLUNE_TRY(auto bounds, addressedWebview(call));
  return CommandReply::ok(toJson(bounds.position));
}

CommandReply size(const CommandCall& call) {
  TRELLUNE_TRY(auto bounds, addressedWebview(call));
  return CommandReply::ok(toJson(bounds.size));
}

}  // namespace

Module webviewModule() {
  Module module;
  module.name = "webview";
  module.commands = {
      {"get_all_webviews", syncHandler(allWebviews)},
      {"webview_position", syncHandler(position)},
      {"webview_size", syncHandler(size)},
  };
  // Listed by name only, with no handler among the commands above.
  module.notImplementedHere = {"internal_toggle_devtools"};
  return module;
}

}  // namespace trellune
