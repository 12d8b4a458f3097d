#include "bridge/event_bus.hpp"

#include <glib.h>

#include <map>

#include "bridge/reply.hpp"
#include "bridge/runtime.hpp"
#include "bridge/scheme_request.hpp"
#include "config/identifiers.hpp"
#include "host/webview_host.hpp"

namespace trellune {
namespace {

// Letters and digits of any script (Unicode categories L and N), and four
// ASCII marks. Combining marks, symbols, spaces and every other punctuation
// stay out: a name is written into scripts JSON-escaped, so what is admitted
// is safe there.
bool allowedInName(gunichar c) { return c == '-' || c == '/' || c == ':' || c == '_' || g_unichar_isalnum(c) != FALSE; }

// JSON with every non-ASCII character escaped, so the text is the same
// value in a script whatever the page's encoding or line terminators.
std::string scriptJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}
std::string scriptJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

Status checkEventName(std::string_view name) {
  const auto refused = [&] {
    // The name is quoted in a JSON error value, so it must be valid UTF-8.
    return fail("only alphanumeric, '-', '/', ':', '_' permitted for event names: " + toValidUtf8(name),
                ErrorKind::Invalid);
  };
  const char* end = name.data() + name.size();
  if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) == FALSE) return refused();
  for (const char* p = name.data(); p < end; p = g_utf8_next_char(p))
    if (!allowedInName(g_utf8_get_char(p))) return refused();
  return okStatus();
}

std::string listenScript(std::string_view token, std::string_view event, std::uint32_t id, const EventTarget& target,
                         std::uint32_t handlerId) {
  return deliveryScript(token, id,
                        "\"listen\", " + scriptJson(nlohmann::json(event)) + ", " + scriptJson(target.toJson()) + ", " +
                            std::to_string(handlerId));
}

std::string emitScript(std::string_view token, std::string_view event, const nlohmann::ordered_json& payload,
                       const std::vector<std::uint32_t>& ids) {
  return emitScriptForPayloadText(token, event, jsonValueFields(scriptJson(payload)), ids);
}

std::string emitScriptForPayloadText(std::string_view token, std::string_view event, std::string_view payloadFields,
                                     const std::vector<std::uint32_t>& ids) {
  std::string idList = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) idList += ',';
    idList += std::to_string(ids[i]);
  }
  idList += ']';
  return deliveryScript(
      token, ids.empty() ? 0 : ids.front(),
      "\"event\", " + std::string(payloadFields) + ", " + scriptJson(nlohmann::json(event)) + ", " + idList);
}

std::uint32_t EventBus::listen(std::string_view event, const EventTarget& target, std::uint32_t handlerId,
                               std::string_view webviewLabel, std::uint64_t document, std::string_view token) {
  const std::uint32_t id = nextId_.fetch_add(1, std::memory_order_relaxed);
  // Listeners go with their document; one whose document has gone would
  // hand later events to the next one.
  if (pages_ != nullptr &&
      !pages_->evaluateInDocument(webviewLabel, document, listenScript(token, event, id, target, handlerId)))
    return id;
  listeners_.add(
      EventListener{id, std::string(event), target, std::string(webviewLabel), handlerId, std::string(token)});
  return id;
}

void EventBus::emit(std::string_view event, const nlohmann::ordered_json& payload,
                    const std::optional<EventTarget>& target) {
  deliver(event, payload, listeners_.idsByPage(event, [&](const EventListener& listener) {
    return !target || targetMatches(listener.target, *target);
  }));
}

void EventBus::emitToWindow(std::string_view windowLabel, std::string_view name,
                            const nlohmann::ordered_json& payload) {
  deliver(name, payload, listeners_.idsByPage(name, [&](const EventListener& listener) {
    return EventListenerTable::reachesWindow(listener, windowLabel);
  }));
}

void EventBus::emitToAll(std::string_view name, const nlohmann::ordered_json& payload) {
  deliver(name, payload, listeners_.idsByPage(name, [](const EventListener&) { return true; }));
}

void EventBus::deliver(std::string_view event, const nlohmann::ordered_json& payload, const IdsByPage& byPage) {
  if (pages_ == nullptr || byPage.empty() || !checkEventName(event)) return;
  // One evaluation per document, naming all of its listeners; the payload
  // is written once.
  const std::string payloadFields = jsonValueFields(scriptJson(payload));
  for (const auto& [page, ids] : byPage)
    pages_->evaluateScript(page.first, emitScriptForPayloadText(page.second, event, payloadFields, ids));
}

CommandReply resumeDocumentCommand(const CommandCall& call) {
  if (!call.documentToken.empty()) call.runtime.events().resumeDocument(call.webviewLabel, call.documentToken);
  return CommandReply::ok(nullptr);
}

}  // namespace trellune
