/*
 * Builds the module through which a page raises desktop notifications. A notify call parses the
 * page's options into a checked record, combines it with the executable and product names into a
 * desktop notification, and passes that to the sink; bad options come back as an argument error
 * instead. The permission commands answer with constants.
 */
#include "notify/notification_module.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "bridge/page_scripts.hpp"
#include "bridge/runtime.hpp"
#include "notify/notification_record.hpp"

namespace trellune {
namespace {

// The application name when the executable's own cannot be read.
constexpr std::string_view kExecutableFallback = "trellune";

}  // namespace

Module notificationModule(NotificationSink deliver) {
  // Calling an empty std::function throws, so a missing sink becomes one that discards what it
  // gets.
  if (!deliver) deliver = [](const DesktopNotification&) {};
  const std::string executable = executableFileName(kExecutableFallback);

  Module module;
  module.name = "notification";
  module.commands = {
      {"notify", syncHandler([deliver, executable](const CommandCall& call) -> CommandReply {
         TRELLUNE_TRY(auto options, call.arg<nlohmann::json>("options"));
         auto record = parseNotificationRecord(options);
         if (!record) return call.argError("options", std::move(record).failure());
         // The sink returns nothing, so the page's null reply means handed over, not shown.
         deliver(buildDesktopNotification(*record, executable, call.runtime.identity().productName));
         return CommandReply::ok(nullptr);
       })},
      {"request_permission", syncHandler([](const CommandCall&) { return CommandReply::ok("granted"); })},
      {"is_permission_granted", syncHandler([](const CommandCall&) { return CommandReply::ok(true); })},
  };
  // Mobile notification features that a desktop notification lacks.
  module.notImplementedHere = {
      "batch",
      "cancel",
      "check_permissions",
      "create_channel",
      "delete_channel",
      "get_active",
      "get_pending",
      "list_channels",
      "permission_state",
      "register_action_types",
      "register_listener",
      "remove_active",
      "remove_listener",
      "show",
  };
  module.script = scripts::notificationModuleScript();
  module.setup = [](const nlohmann::json&) { return okStatus(); };
  return module;
}

}  // namespace trellune
