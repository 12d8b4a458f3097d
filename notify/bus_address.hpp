// Where the session bus is: the address a notification delivery connects
// to, from the desktop's environment variables.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace trellune {

struct BusEnvironment {
  std::optional<std::string> sessionBusAddress;  // DBUS_SESSION_BUS_ADDRESS, raw bytes
  std::optional<std::string> runtimeDir;         // XDG_RUNTIME_DIR, raw bytes
  unsigned effectiveUid = 0;

  // The values of this process.
  static BusEnvironment current();
};

// DBUS_SESSION_BUS_ADDRESS when it is set and valid UTF-8; a set value that
// is not a bus address is an error, never replaced by the fallback. Else
// "unix:path=" + $XDG_RUNTIME_DIR + "/bus", else the same under
// "/run/user/<euid>".
Result<std::string> sessionBusAddress(const BusEnvironment& environment);

}  // namespace trellune
