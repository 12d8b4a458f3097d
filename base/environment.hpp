// The process environment, read by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trellune {

// The value of the variable `name`; nothing when it is unset.
std::optional<std::string> processEnv(std::string_view name);

}  // namespace trellune
