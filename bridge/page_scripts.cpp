#include "bridge/page_scripts.hpp"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "page_scripts_embedded.hpp"

namespace trellune::scripts {
namespace {

namespace embedded = trellune::scripts::embedded;

struct SlotValue {
  std::string_view slot;
  std::string_view value;
};

// A JSON string literal, ASCII only, so that it is also a valid script
// literal whatever the value holds (quotes, line separators, bad UTF-8).
std::string jsonLiteral(std::string_view value) {
  return nlohmann::json(std::string(value)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Joins the pieces of a script with its slot values written in; a slot
// without a value becomes null.
std::string fill(const embedded::Script& script, std::initializer_list<SlotValue> values = {}) {
  std::string text(script.pieces.front());
  for (std::size_t i = 0; i < script.slots.size(); ++i) {
    std::string literal = "null";
    for (const auto& value : values)
      if (value.slot == script.slots[i]) literal = jsonLiteral(value.value);
    text += literal;
    text += script.pieces[i + 1];
  }
  return text;
}

PageScript pageScript(const embedded::Script& script) {
  return PageScript{fill(script), true, "scripts/" + std::string(script.file)};
}

}  // namespace

std::string transportShim() { return fill(embedded::kTransportShim); }

std::string bootstrap() { return fill(embedded::kBootstrap); }

std::string transport(std::string_view invokeKey) { return fill(embedded::kTransport, {{"INVOKE_KEY", invokeKey}}); }

std::string metadata(std::string_view windowLabel, std::string_view webviewLabel) {
  return fill(embedded::kMetadata, {{"WINDOW_LABEL", windowLabel}, {"WEBVIEW_LABEL", webviewLabel}});
}

std::string coreBridge() { return fill(embedded::kCoreBridge); }

std::string pathModuleScript() { return fill(embedded::kPathModule); }

std::string eventModuleScript() { return fill(embedded::kEventModule); }

std::string windowModuleScript() { return fill(embedded::kWindowModule); }

std::string notificationModuleScript() { return fill(embedded::kNotificationModule); }

std::vector<PageScript> bridgeScripts() {
  return {pageScript(embedded::kCoreApi), pageScript(embedded::kNotificationApi)};
}

}  // namespace trellune::scripts
