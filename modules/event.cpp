/*
 * Turns the page's event commands into calls on the runtime's event system. Each handler decodes
 * its arguments first, and a bad one ends the call with its error before the event system is
 * reached. The handlers keep no state of their own.
 */
#include "modules/event.hpp"

#include "bridge/event_bus.hpp"
#include "bridge/runtime.hpp"

namespace trellune {
namespace {

// The event name, checked before anything else uses it.
Result<std::string> eventArg(const CommandCall& call) {
  TRELLUNE_TRY(auto event, call.arg<std::string>("event"));
  TRELLUNE_CHECK(checkEventName(event));
  return event;
}

Result<EventTarget> targetArg(const CommandCall& call) {
  TRELLUNE_TRY(auto raw, call.arg<nlohmann::json>("target"));
  auto target = EventTarget::fromJson(raw);
  if (!target) return call.argError("target", std::move(target).failure());
  return target;
}

// The payload with its members in the order the page wrote them.
nlohmann::ordered_json payloadArg(const CommandCall& call) {
  auto payload = call.optionalArg<nlohmann::ordered_json>("payload");
  // The argument is a result around an optional, hence the two dereferences. A payload that is
  // absent and one that fails to decode both become null, so an emit does not fail because of its
  // payload.
  return payload && *payload ? **payload : nlohmann::ordered_json(nullptr);
}

CommandReply listen(const CommandCall& call) {
  TRELLUNE_TRY(auto event, eventArg(call));
  TRELLUNE_TRY(auto target, targetArg(call));
  TRELLUNE_TRY(auto handler, call.arg<std::uint32_t>("handler"));
  // The document and its token go along with the label because a web view outlives its documents.
  return CommandReply::ok(
      call.runtime.events().listen(event, target, handler, call.webviewLabel, call.document, call.documentToken));
}

CommandReply unlisten(const CommandCall& call) {
  TRELLUNE_TRY(auto event, eventArg(call));
  TRELLUNE_TRY(auto id, call.arg<std::uint32_t>("eventId"));
  call.runtime.events().unlisten(event, id);
  return CommandReply::ok(nullptr);
}

CommandReply emit(const CommandCall& call) {
  TRELLUNE_TRY(auto event, eventArg(call));
  // No target is given here; that is the one difference from emitTo.
  call.runtime.events().emit(event, payloadArg(call), std::nullopt);
  return CommandReply::ok(nullptr);
}

CommandReply emitTo(const CommandCall& call) {
  TRELLUNE_TRY(auto event, eventArg(call));
  TRELLUNE_TRY(auto target, targetArg(call));
  call.runtime.events().emit(event, payloadArg(call), target);
  return CommandReply::ok(nullptr);
}

}  // namespace

Module eventModule() {
  Module module;
  module.name = "event";
  module.commands = {
      {"listen", syncHandler(listen)},
      {"unlisten", syncHandler(unlisten)},
      {"emit", syncHandler(emit)},
      {"emit_to", syncHandler(emitTo)},
  };
  return module;
}

}  // namespace trellune
