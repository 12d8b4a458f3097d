/*
 * Turns a page's channel argument into a handle whose copies share one state, and carries messages
 * from whichever thread sends them to the page. Sending takes an index on the calling thread, then
 * the main thread checks the document and evaluates the script. The state keeps the runtime by
 * reference, so the runtime must outlive the channels and their queued work.
 */
#include "bridge/channel.hpp"

#include <charconv>

#include "base/main_thread.hpp"
#include "base/unique_function.hpp"
#include "bridge/json_fields.hpp"
#include "bridge/reply.hpp"
#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

// Runs `work` on the main thread: at once when already there.
void onMain(UniqueFunction<void()> work) {
  if (main_thread::isCurrent()) {
    work();
    return;
  }
  main_thread::post(std::move(work));
}

}  // namespace

Result<BridgeChannel> BridgeChannel::fromArgument(const nlohmann::json& value, const CommandCall& call) {
  if (!value.is_string()) return fail(invalidTypeText(value, "a channel"));
  const auto& text = value.get_ref<const std::string&>();
  std::string_view rest(text);
  std::uint32_t id = 0;
  bool valid = rest.starts_with(ids::kChannelArgPrefix);
  if (valid) {
    rest.remove_prefix(ids::kChannelArgPrefix.size());
    // The whole remainder must be digits that fit 32 bits: "7x" stops before the end, and
    // 4294967296 reports out of range.
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    valid = !rest.empty() && error == std::errc() && end == rest.data() + rest.size();
  }
  if (!valid) return fail("invalid channel value `" + text + "`");
  return BridgeChannel(std::make_shared<State>(std::string(call.webviewLabel), call.document,
                                               std::string(call.documentToken), id, call.runtime));
}

void BridgeChannel::send(CommandReply body) const {
  const std::uint32_t index = state_->counter.fetch_add(1, std::memory_order_relaxed);
  // The state is kept alive until the message has gone, so the end message
  // always comes after it.
  onMain([state = state_, index, body = std::move(body)]() mutable {
    PageDocument owner{state->webviewLabel, state->document, state->token};
    auto& pages = state->runtime.webviews();
    // Checked when the work runs, since the web view may have changed documents while it was
    // queued.
    if (pages.currentDocument(owner.webviewLabel) != owner.document) {
      pages.evaluateScript(owner.webviewLabel, droppedDeliveryScript(state->callbackId));
      return;
    }
    pages.evaluateScript(owner.webviewLabel, channelSendScript(ChannelTarget{state->callbackId, index}, std::move(body),
                                                               state->runtime.channelData(), owner));
  });
}

BridgeChannel::State::~State() {
  // Copies the fields instead of capturing the state, which is gone by the time posted work runs.
  // After indexes 0, 1 and 2, `sent` is 3.
  onMain([&runtime = runtime, label = webviewLabel, doc = document, token = token, id = callbackId,
          sent = counter.load(std::memory_order_relaxed)] {
    auto& pages = runtime.webviews();
    if (!pages.evaluateInDocument(label, doc, channelEndScript(token, id, sent)))
      pages.evaluateScript(label, droppedDeliveryScript(id));
  });
}

}  // namespace trellune
