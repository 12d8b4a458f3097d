#include "bridge/event_bus.hpp"

#include <map>

#include "config/identifiers.hpp"
#include "host/webview_host.hpp"

namespace trellune {
namespace {

bool allowedInName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

// JSON with every non-ASCII character escaped, so the text is the same
// value in a script whatever the page's encoding or line terminators.
std::string scriptJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}
std::string scriptJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::optional<std::string> eventNameError(std::string_view name) {
  for (const char c : name)
    if (!allowedInName(c))
      return "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(name);
  return std::nullopt;
}

std::string listenScript(std::string_view event, std::uint32_t id, const EventTarget& target,
                         std::uint32_t handlerId) {
  const std::string registry = scriptJson(nlohmann::json(ids::kEventRegistry));
  const std::string name = scriptJson(nlohmann::json(event));
  return "(function () {\n"
         "  const registryName = " + registry + ";\n"
         "  if (window[registryName] === undefined) {\n"
         "    Object.defineProperty(window, registryName, { value: Object.create(null) });\n"
         "  }\n"
         "  const registry = window[registryName];\n"
         "  if (registry[" + name + "] === undefined) {\n"
         "    registry[" + name + "] = Object.create(null);\n"
         "  }\n"
         "  Object.defineProperty(registry[" + name + "], " + std::to_string(id) + ", {\n"
         "    value: { target: " + scriptJson(target.toJson()) + ", handlerId: " + std::to_string(handlerId) + " },\n"
         "    configurable: true,\n"
         "  });\n"
         "})()";
}

std::string emitScript(std::string_view event, const nlohmann::json& payload, const std::vector<std::uint32_t>& ids) {
  return emitScriptForPayloadText(event, scriptJson(payload), ids);
}

std::string emitScriptForPayloadText(std::string_view event, std::string_view payloadText, const std::vector<std::uint32_t>& ids) {
  std::string idList = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) idList += ',';
    idList += std::to_string(ids[i]);
  }
  idList += ']';
  return "(function () { const fn = window[" + scriptJson(nlohmann::json(ids::kEventDispatch)) +
         "]; fn && fn({event: " + scriptJson(nlohmann::json(event)) + ", payload: " + std::string(payloadText) +
         "}, " + idList + ") })()";
}

std::uint32_t EventBus::listen(std::string_view event, const EventTarget& target, std::uint32_t handlerId,
                               std::string_view webviewLabel) {
  const std::uint32_t id = nextId_.fetch_add(1, std::memory_order_relaxed);
  listeners_.add(EventListener{id, std::string(event), target, std::string(webviewLabel), handlerId});
  if (pages_ != nullptr) pages_->evaluateScript(webviewLabel, listenScript(event, id, target, handlerId));
  return id;
}

void EventBus::emit(std::string_view event, const nlohmann::json& payload, const std::optional<EventTarget>& target) {
  deliver(event, payload, listeners_.idsByPage(event, [&](const EventListener& listener) {
    return !target || targetMatches(listener.target, *target);
  }));
}

void EventBus::emitToWindow(std::string_view windowLabel, std::string_view name, const nlohmann::json& payload) {
  deliver(name, payload, listeners_.idsByPage(name, [&](const EventListener& listener) {
    return EventListenerTable::reachesWindow(listener, windowLabel);
  }));
}

void EventBus::emitToAll(std::string_view name, const nlohmann::json& payload) {
  deliver(name, payload, listeners_.idsByPage(name, [](const EventListener&) { return true; }));
}

void EventBus::deliver(std::string_view event, const nlohmann::json& payload, const IdsByPage& byPage) {
  if (pages_ == nullptr || byPage.empty() || eventNameError(event)) return;
  // One evaluation per page, naming all of its listeners; the payload is
  // written once.
  const std::string payloadText = scriptJson(payload);
  for (const auto& [page, ids] : byPage) pages_->evaluateScript(page, emitScriptForPayloadText(event, payloadText, ids));
}

}  // namespace trellune
