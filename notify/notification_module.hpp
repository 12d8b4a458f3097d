// The notification module: the one module the product adds to the shell's
// core set. It is first in the module list and initialised last.
#pragma once

#include <functional>

#include "bridge/module.hpp"
#include "notify/desktop_notification.hpp"

namespace trellune {

// Receives each accepted notification; must return at once.
using NotificationSink = std::function<void(DesktopNotification)>;

// Without a sink, notifications go to the desktop through the process-wide
// sender on the session bus.
Module notificationModule(NotificationSink deliver = {});

}  // namespace trellune
