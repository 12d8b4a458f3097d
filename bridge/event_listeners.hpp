// The page listeners registered for events, by event name and target, and
// the rules that decide which of them an emitted event reaches. Used on the
// main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace trellune {

// Where an event is addressed: kind "Any", "AnyLabel", "App", "Window",
// "Webview" or "WebviewWindow"; the labelled kinds carry a label.
struct EventTarget {
  std::string kind;
  std::string label;

  // The argument form {kind, label}; an unknown kind or a missing label is
  // the reason text.
  static Result<EventTarget> fromJson(const nlohmann::json& value);
  nlohmann::ordered_json toJson() const;
};

// Whether a listener registered for `listener` hears an event sent to `sent`.
bool targetMatches(const EventTarget& listener, const EventTarget& sent);

struct EventListener {
  std::uint32_t id;
  std::string event;
  EventTarget target;
  std::string webviewLabel;  // the web view whose page registered it
  std::uint32_t handlerId;
  std::string token;  // the token of the document that registered it
};

// A web view's document as its listeners name it: web view label and token.
using ListeningPage = std::pair<std::string, std::string>;

class EventListenerTable {
 public:
  void add(EventListener listener);
  void remove(std::string_view event, std::uint32_t id);
  // Forgets every listener registered by the pages of that web view, kept
  // aside or not.
  void removeWebview(std::string_view webviewLabel);
  // Sets the listeners of the web view's page aside: they hear nothing until
  // resume() names their document. At most kParkedPerWebview are kept, the
  // most recent.
  void parkWebview(std::string_view webviewLabel);
  // Brings back the listeners set aside for the document `token`; the other
  // documents' stay aside.
  void resume(std::string_view webviewLabel, std::string_view token);
  static constexpr std::size_t kParkedPerWebview = 1024;

  // The ids of the listeners of `event` that `reaches(listener)` accepts,
  // by the document (web view and token) that registered them.
  template <class Predicate>
  std::map<ListeningPage, std::vector<std::uint32_t>> idsByPage(std::string_view event, Predicate reaches) const {
    std::map<ListeningPage, std::vector<std::uint32_t>> out;
    auto [first, last] = listeners_.equal_range(event);
    for (auto it = first; it != last; ++it)
      if (reaches(it->second)) out[ListeningPage{it->second.webviewLabel, it->second.token}].push_back(it->second.id);
    return out;
  }

  // The listeners that an event emitted for the window `windowLabel` reaches.
  std::vector<EventListener> forWindow(std::string_view event, std::string_view windowLabel) const;
  static bool reachesWindow(const EventListener& listener, std::string_view windowLabel) {
    const auto& target = listener.target;
    return target.kind == "Any" || (target.kind != "App" && target.label == windowLabel);
  }
  bool listensOnWindow(std::string_view event, std::string_view windowLabel) const {
    return !forWindow(event, windowLabel).empty();
  }
  std::size_t size() const { return listeners_.size(); }

 private:
  std::multimap<std::string, EventListener, std::less<>> listeners_;
  std::vector<EventListener> parked_;  // oldest first
};

}  // namespace trellune
