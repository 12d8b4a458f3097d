#include "notify/bus_address.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace trellune {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

BusEnvironment BusEnvironment::current() {
  return BusEnvironment{
      .sessionBusAddress = variable("DBUS_SESSION_BUS_ADDRESS"),
      .runtimeDir = variable("XDG_RUNTIME_DIR"),
      .effectiveUid = static_cast<unsigned>(geteuid()),
  };
}

Result<std::string> sessionBusAddress(const BusEnvironment& environment) {
  const auto& given = environment.sessionBusAddress;
  if (given && g_utf8_validate(given->data(), static_cast<gssize>(given->size()), nullptr)) {
    if (!g_dbus_is_address(given->c_str())) return Error{"the session bus address is not usable"};
    return *given;
  }
  const std::string dir =
      environment.runtimeDir ? *environment.runtimeDir : "/run/user/" + std::to_string(environment.effectiveUid);
  // The path is a value of the address syntax: bytes outside its plain set
  // are percent-escaped, so a ',' or ';' in the folder name stays a path.
  std::unique_ptr<gchar, decltype(&g_free)> escaped(g_dbus_address_escape_value((dir + "/bus").c_str()), &g_free);
  return "unix:path=" + std::string(escaped.get());
}

}  // namespace trellune
