// A page channel seen from the shell: a page callback that the shell calls
// with numbered messages until the last holder lets go, which ends it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "bridge/command.hpp"

namespace trellune {

class ShellRuntime;

class BridgeChannel {
 public:
  // The channel named by an argument of the form "__CHANNEL__:<id>", bound
  // to the web view and the document that made `call`. Anything else is the
  // reason text.
  static Result<BridgeChannel> fromArgument(const nlohmann::json& value, const CommandCall& call);

  // Sends `body` as the channel's next message. Any thread may send; the
  // page restores the order from the indexes. Once the channel's document
  // has gone, messages are dropped: the page then gets a delivery to the
  // channel's id with no value.
  void send(CommandReply body) const;
  void send(const nlohmann::json& body) const { send(CommandReply::ok(body)); }

  std::uint32_t id() const { return state_->callbackId; }
  const std::string& webviewLabel() const { return state_->webviewLabel; }

 private:
  struct State {
    State(std::string label, std::uint64_t doc, std::string docToken, std::uint32_t callback, ShellRuntime& rt)
        : webviewLabel(std::move(label)),
          document(doc),
          token(std::move(docToken)),
          callbackId(callback),
          runtime(rt) {}
    ~State();  // the end message, once the last holder is gone
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::string webviewLabel;
    std::uint64_t document;  // of the web view: the one that made the channel
    std::string token;       // that document's token
    std::uint32_t callbackId;
    ShellRuntime& runtime;
    std::atomic<std::uint32_t> counter{0};
  };
  explicit BridgeChannel(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace trellune
