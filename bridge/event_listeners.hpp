// The page listeners registered for shell events, by event name and target,
// consulted when the shell decides whether a page listens for an event.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trellune {

// Where an event is addressed: kind "Any", "AnyLabel", "App", "Window",
// "Webview" or "WebviewWindow"; the labelled kinds carry a label.
struct EventTarget {
  std::string kind;
  std::string label;
};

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

  // The listeners that an event emitted for the window `windowLabel` reaches.
  std::vector<EventListener> forWindow(std::string_view event, std::string_view windowLabel) const;
  bool listensOnWindow(std::string_view event, std::string_view windowLabel) const {
    return !forWindow(event, windowLabel).empty();
  }

 private:
  mutable std::mutex mutex_;
  std::multimap<std::string, EventListener, std::less<>> listeners_;
};

}  // namespace trellune
