// The notification module: the one module the product adds to the shell's
// core set. It is first in the module list and initialised last.
#pragma once

#include <functional>

#include "bridge/module.hpp"
#include "notify/desktop_notification.hpp"

namespace trellune {

// Receives each accepted notification; must return at once.
using NotificationSink = std::function<void(DesktopNotification)>;

// Accepted notifications go to `deliver` (the shell passes its sender on the
// session bus); without one they are accepted and go nowhere, for callers
// that only look at the module's commands.
Module notificationModule(NotificationSink deliver = {});

}  // namespace trellune
