#include "bridge/event_listeners.hpp"

namespace trellune {

void EventListenerTable::add(EventListener listener) {
  std::lock_guard lock(mutex_);
  auto key = listener.event;
  listeners_.emplace(std::move(key), std::move(listener));
}

void EventListenerTable::remove(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto [first, last] = listeners_.equal_range(event);
  for (auto it = first; it != last; ++it)
    if (it->second.id == id) {
      listeners_.erase(it);
      return;
    }
}

std::vector<EventListener> EventListenerTable::forWindow(std::string_view event, std::string_view windowLabel) const {
  std::lock_guard lock(mutex_);
  std::vector<EventListener> out;
  auto [first, last] = listeners_.equal_range(event);
  for (auto it = first; it != last; ++it) {
    const auto& target = it->second.target;
    if (target.kind == "Any" || (target.kind != "App" && target.label == windowLabel)) out.push_back(it->second);
  }
  return out;
}

}  // namespace trellune
