#include "modules/event.hpp"

#include "bridge/event_bus.hpp"
#include "bridge/runtime.hpp"

namespace trellune {
namespace {

// The event name, checked before anything else uses it.
Result<std::string> eventArg(const CommandCall& call) {
  auto event = call.arg<std::string>("event");
  if (!event) return event;
  if (auto error = eventNameError(*event)) return fail(*error);
  return event;
}

Result<EventTarget> targetArg(const CommandCall& call) {
  auto raw = call.arg<nlohmann::json>("target");
  if (!raw) return Error{raw.error()};
  auto target = EventTarget::fromJson(*raw);
  if (!target) return fail(call.argError("target", target.error()));
  return target;
}

// The payload with its members in the order the page wrote them.
nlohmann::ordered_json payloadArg(const CommandCall& call) {
  auto payload = call.optionalArg<nlohmann::ordered_json>("payload");
  return payload && *payload ? **payload : nlohmann::ordered_json(nullptr);
}

CommandReply listen(const CommandCall& call) {
  auto event = eventArg(call);
  if (!event) return CommandReply::error(event.error());
  auto target = targetArg(call);
  if (!target) return CommandReply::error(target.error());
  auto handler = call.arg<std::uint32_t>("handler");
  if (!handler) return CommandReply::error(handler.error());
  return CommandReply::ok(call.runtime.events().listen(*event, *target, *handler, call.webviewLabel, call.document));
}

CommandReply unlisten(const CommandCall& call) {
  auto event = eventArg(call);
  if (!event) return CommandReply::error(event.error());
  auto id = call.arg<std::uint32_t>("eventId");
  if (!id) return CommandReply::error(id.error());
  call.runtime.events().unlisten(*event, *id);
  return CommandReply::ok(nullptr);
}

CommandReply emit(const CommandCall& call) {
  auto event = eventArg(call);
  if (!event) return CommandReply::error(event.error());
  call.runtime.events().emit(*event, payloadArg(call), std::nullopt);
  return CommandReply::ok(nullptr);
}

CommandReply emitTo(const CommandCall& call) {
  auto event = eventArg(call);
  if (!event) return CommandReply::error(event.error());
  auto target = targetArg(call);
  if (!target) return CommandReply::error(target.error());
  call.runtime.events().emit(*event, payloadArg(call), *target);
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
