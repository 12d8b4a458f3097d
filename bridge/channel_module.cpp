#include "bridge/channel_module.hpp"

#include "bridge/event_bus.hpp"
#include "bridge/invocation.hpp"
#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

CommandReply fetch(const CommandCall& call) {
  const std::string* header = call.headers != nullptr ? findHeader(*call.headers, ids::kChannelIdHeader) : nullptr;
  const auto id = header != nullptr ? parseDecimalU32(*header) : std::nullopt;
  if (!id) return CommandReply::error("missing channel id header");
  // Only the document that the body was sent to can have it: the fetch
  // carries that document's token.
  auto body = call.runtime.channelData().take(
      *id, PageDocument{std::string(call.webviewLabel), call.document, std::string(call.documentToken)});
  if (!body) return CommandReply::error("data not found");
  return std::move(*body);
}

}  // namespace

Module channelModule() {
  Module module;
  module.name = std::string(ids::kChannelModule);
  module.commands.push_back(CommandEntry{"fetch", syncHandler(fetch)});
  module.commands.push_back(CommandEntry{"resume", syncHandler(resumeDocumentCommand)});
  return module;
}

}  // namespace trellune
