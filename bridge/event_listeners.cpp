/*
 * Keeps page listeners in two stores: listeners_, a multimap by event name that every lookup
 * reads, and parked_, a flat list that no lookup reads. Parking a web view moves its entries from
 * the first to the second, and resuming moves one document's entries back through add. Targets are
 * parsed and written here too, and targetMatches decides who hears an event.
 */
#include "bridge/event_listeners.hpp"

#include <array>

#include "bridge/json_fields.hpp"

namespace trellune {
namespace {

constexpr std::array<std::string_view, 4> kLabelledKinds = {"AnyLabel", "Window", "Webview", "WebviewWindow"};

bool labelled(std::string_view kind) {
  for (auto k : kLabelledKinds)
    if (k == kind) return true;
  return false;
}

}  // namespace

Result<EventTarget> EventTarget::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return fail("expected an event target object");
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return fail(missingFieldText("kind"));
  EventTarget target{kind->get<std::string>(), {}};
  // These kinds return before the label is read, so a label sent along with them is dropped.
  if (target.kind == "Any" || target.kind == "App") return target;
  if (!labelled(target.kind))
    return fail("unknown variant `" + target.kind +
                "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
  auto label = value.find("label");
  if (label == value.end() || !label->is_string()) return fail(missingFieldText("label"));
  target.label = label->get<std::string>();
  return target;
}

nlohmann::ordered_json EventTarget::toJson() const {
  nlohmann::ordered_json out{{"kind", kind}};
  if (labelled(kind)) out["label"] = label;
  return out;
}

// The order of the tests matters: "Any" on either side wins first, then "App" pairs only with
// "App", and only then are labels compared. A listener on Window "main" hears an event sent to
// AnyLabel or WebviewWindow "main", but not one sent to Webview "main".
bool targetMatches(const EventTarget& listener, const EventTarget& sent) {
  if (sent.kind == "Any" || listener.kind == "Any") return true;
  if (sent.kind == "App") return listener.kind == "App";
  if (listener.kind == "App") return false;
  // Both are labelled from here on.
  if (listener.label != sent.label) return false;
  if (sent.kind == "AnyLabel" || listener.kind == "AnyLabel") return true;
  if (sent.kind == "WebviewWindow" || listener.kind == "WebviewWindow") return true;
  return listener.kind == sent.kind;
}

void EventListenerTable::add(EventListener listener) {
  // The key is a copy of its own, because the listener, event name included, is moved into the
  // entry.
  auto key = listener.event;
  listeners_.emplace(std::move(key), std::move(listener));
}

void EventListenerTable::remove(std::string_view event, std::uint32_t id) {
  auto [first, last] = listeners_.equal_range(event);
  for (auto it = first; it != last; ++it)
    if (it->second.id == id) {
      // Erasing invalidates the iterator, so the loop must end here; an id not found under this
      // event changes nothing.
      listeners_.erase(it);
      return;
    }
}

void EventListenerTable::removeWebview(std::string_view webviewLabel) {
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.webviewLabel == webviewLabel; });
  std::erase_if(parked_, [&](const EventListener& listener) { return listener.webviewLabel == webviewLabel; });
}

void EventListenerTable::parkWebview(std::string_view webviewLabel) {
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    if (it->second.webviewLabel != webviewLabel) {
      ++it;
      continue;
    }
    parked_.push_back(std::move(it->second));
    it = listeners_.erase(it);
  }
  std::size_t kept = 0;
  for (const auto& parked : parked_)
    if (parked.webviewLabel == webviewLabel) ++kept;
  // Drops from the front, where the oldest are: with 1100 parked for this web view, its first 76
  // go and 1024 stay. Other web views' entries are skipped and not counted.
  for (auto it = parked_.begin(); kept > kParkedPerWebview && it != parked_.end();) {
    if (it->webviewLabel != webviewLabel) {
      ++it;
      continue;
    }
    it = parked_.erase(it);
    --kept;
  }
}

void EventListenerTable::resume(std::string_view webviewLabel, std::string_view token) {
  for (auto it = parked_.begin(); it != parked_.end();) {
    // Label and token must both match, so documents parked earlier in the same web view stay
    // aside.
    if (it->webviewLabel != webviewLabel || it->token != token) {
      ++it;
      continue;
    }
    add(std::move(*it));
    it = parked_.erase(it);
  }
}

std::vector<EventListener> EventListenerTable::forWindow(std::string_view event, std::string_view windowLabel) const {
  std::vector<EventListener> out;
  auto [first, last] = listeners_.equal_range(event);
  for (auto it = first; it != last; ++it)
    if (reachesWindow(it->second, windowLabel)) out.push_back(it->second);
  return out;
}

}  // namespace trellune
