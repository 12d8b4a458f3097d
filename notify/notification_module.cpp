#include "notify/notification_module.hpp"

namespace trellune {

Module notificationModule() {
  Module module;
  module.name = "notification";
  module.setup = [](const nlohmann::json&) { return okStatus(); };
  return module;
}

}  // namespace trellune
