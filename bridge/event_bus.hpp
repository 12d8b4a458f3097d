// The event system: page listeners registered through the event commands,
// events emitted by pages and by the shell, and the scripts that carry them
// into each listening page. Used on the main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.hpp"
#include "bridge/event_listeners.hpp"
#include "host/event_sink.hpp"

namespace trellune {

class WebviewHost;

// Ok when `name` may name an event, else the refusal. Names hold only
// letters and digits (of any script, as valid UTF-8), "-", "/", ":" and "_".
Status checkEventName(std::string_view name);

// The delivery that records listener `id` in the event registry of the
// document `token`. `event` must have passed checkEventName.
std::string listenScript(std::string_view token, std::string_view event, std::uint32_t id, const EventTarget& target,
                         std::uint32_t handlerId);

// The delivery of one event to the listeners `ids` (not empty) of the
// document `token`. `event` must have passed checkEventName.
std::string emitScript(std::string_view token, std::string_view event, const nlohmann::ordered_json& payload,
                       const std::vector<std::uint32_t>& ids);

// The same with the payload's delivery fields already written (encoding and
// value, see jsonValueFields).
std::string emitScriptForPayloadText(std::string_view token, std::string_view event, std::string_view payloadFields,
                                     const std::vector<std::uint32_t>& ids);

class EventBus final : public EventSink {
 public:
  // The pages are reached through `pages`, which may be swapped later.
  explicit EventBus(WebviewHost* pages) : pages_(pages) {}
  void setPages(WebviewHost* pages) { pages_ = pages; }

  // Registers a listener for the page of `webviewLabel` and writes it into
  // that page's registry; answers the new listener id. A listen from a
  // document that has already gone registers nothing.
  std::uint32_t listen(std::string_view event, const EventTarget& target, std::uint32_t handlerId,
                       std::string_view webviewLabel, std::uint64_t document, std::string_view token);
  void unlisten(std::string_view event, std::uint32_t id) { listeners_.remove(event, id); }

  // Sends the event to every listener of that name, or to those `target`
  // reaches.
  void emit(std::string_view event, const nlohmann::ordered_json& payload, const std::optional<EventTarget>& target);

  // A web view's page is gone: its listeners go with it. After a new
  // document they are kept aside, for the page cache may bring the old one
  // back (resumeDocument); when the web view ends they go for good.
  void forgetWebview(std::string_view webviewLabel, bool ended) {
    if (ended)
      listeners_.removeWebview(webviewLabel);
    else
      listeners_.parkWebview(webviewLabel);
  }
  // The document `token` of the web view is back from the page cache: its
  // listeners hear events again.
  void resumeDocument(std::string_view webviewLabel, std::string_view token) { listeners_.resume(webviewLabel, token); }

  const EventListenerTable& listeners() const { return listeners_; }

  // EventSink.
  void emitToWindow(std::string_view windowLabel, std::string_view name,
                    const nlohmann::ordered_json& payload) override;
  void emitToAll(std::string_view name, const nlohmann::ordered_json& payload) override;
  bool listensOnWindow(std::string_view windowLabel, std::string_view name) const override {
    return listeners_.listensOnWindow(name, windowLabel);
  }

 private:
  using IdsByPage = std::map<ListeningPage, std::vector<std::uint32_t>>;
  void deliver(std::string_view event, const nlohmann::ordered_json& payload, const IdsByPage& byPage);

  WebviewHost* pages_;
  EventListenerTable listeners_;
  std::atomic<std::uint32_t> nextId_{0};
};

// The command the page's bridge sends when the page cache brings its
// document back (ids::kDocumentResumeCommand, a row of the bridge's own
// module): the listeners the document registered before it went, known by
// its token, are current again.
CommandReply resumeDocumentCommand(const CommandCall& call);

}  // namespace trellune
