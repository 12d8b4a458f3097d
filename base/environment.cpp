/*
 * Copies an environment value out, keeping a variable set to empty distinct from an unset one.
 */
#include "base/environment.hpp"

#include <cstdlib>

namespace trellune {

std::optional<std::string> processEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace trellune
