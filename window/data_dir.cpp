/*
 * Builds the path of the web view's data folder from environment values that the caller can
 * replace with a lookup of its own.
 */
#include "window/data_dir.hpp"

#include <cstdlib>

namespace trellune {

std::optional<std::string> processEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> webDataFolder(std::string_view identifier, const EnvLookup& env) {
  std::string base;
  // An empty or relative value counts as unset and falls through to HOME.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
    base = *home + "/.local/share";
  } else {
    return std::nullopt;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "/data//" and "app" give "/data/app"; a base of "/" gives "/app".
  if (base != "/") base += '/';
  return base + std::string(identifier);
}

}  // namespace trellune
