#include "bridge/channel.hpp"

#include <charconv>

#include "base/main_thread.hpp"
#include "bridge/reply.hpp"
#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

// Runs `script` in the channel's page on the main thread.
void evaluateOnMain(ShellRuntime& runtime, std::string label, std::string script) {
  if (main_thread::isCurrent()) {
    runtime.webviews().evaluateScript(label, script);
    return;
  }
  main_thread::post([&runtime, label = std::move(label), script = std::move(script)] {
    runtime.webviews().evaluateScript(label, script);
  });
}

}  // namespace

Result<BridgeChannel> BridgeChannel::fromArgument(const nlohmann::json& value, std::string_view webviewLabel,
                                                  ShellRuntime& runtime) {
  if (!value.is_string()) return fail("invalid type: " + describeJsonType(value) + ", expected a channel");
  const auto& text = value.get_ref<const std::string&>();
  std::string_view rest(text);
  if (!rest.starts_with(ids::kChannelArgPrefix)) return fail("invalid channel value `" + text + "`");
  rest.remove_prefix(ids::kChannelArgPrefix.size());
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
  if (rest.empty() || error != std::errc() || end != rest.data() + rest.size())
    return fail("invalid channel value `" + text + "`");
  return BridgeChannel(std::make_shared<State>(std::string(webviewLabel), id, runtime));
}

void BridgeChannel::send(CommandReply body) const {
  const std::uint32_t index = state_->counter.fetch_add(1, std::memory_order_relaxed);
  std::string script = channelSendScript(ChannelTarget{state_->callbackId, index}, std::move(body),
                                         state_->runtime.channelData());
  evaluateOnMain(state_->runtime, state_->webviewLabel, std::move(script));
}

BridgeChannel::State::~State() {
  evaluateOnMain(runtime, webviewLabel, channelEndScript(callbackId, counter.load(std::memory_order_relaxed)));
}

std::string channelEndScript(std::uint32_t callbackId, std::uint32_t index) {
  return runCallbackScript(callbackId, "{ end: true, index: " + std::to_string(index) + " }");
}

}  // namespace trellune
