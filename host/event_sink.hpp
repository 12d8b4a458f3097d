// Where the window layer sends the events it observes (resize, focus, drags,
// close requests): the event system decides which pages hear them.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace trellune {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Sends the shell event `name` (prefix included) to the listeners of the
  // window `windowLabel`. Payload members keep their order.
  virtual void emitToWindow(std::string_view windowLabel, std::string_view name,
                            const nlohmann::ordered_json& payload) = 0;
  // Sends it to every listener of that name.
  virtual void emitToAll(std::string_view name, const nlohmann::ordered_json& payload) = 0;
  // Whether some page listens for `name` on that window.
  virtual bool listensOnWindow(std::string_view windowLabel, std::string_view name) const = 0;
};

}  // namespace trellune
