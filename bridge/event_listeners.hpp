// The page listeners registered for events, by event name and target, and
// the rules that decide which of them an emitted event reaches. Used on the
// main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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
};

class EventListenerTable {
 public:
  void add(EventListener listener);
  void remove(std::string_view event, std::uint32_t id);
  // Forgets every listener registered by the page of that web view.
  void removeWebview(std::string_view webviewLabel);

  // The ids of the listeners of `event` that `reaches(listener)` accepts,
  // by the web view whose page registered them.
  template <class Predicate>
  std::map<std::string, std::vector<std::uint32_t>, std::less<>> idsByPage(std::string_view event,
                                                                           Predicate reaches) const {
    std::map<std::string, std::vector<std::uint32_t>, std::less<>> out;
    auto [first, last] = listeners_.equal_range(event);
    for (auto it = first; it != last; ++it)
      if (reaches(it->second)) out[it->second.webviewLabel].push_back(it->second.id);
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
};

}  // namespace trellune
