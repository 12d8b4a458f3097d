// Where the web view keeps its persistent data: the XDG data home joined
// with the application identifier.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trellune {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> processEnv(std::string_view name);

// $XDG_DATA_HOME/<identifier> when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/<identifier>; nothing when neither can be determined.
std::optional<std::string> webDataFolder(std::string_view identifier, const EnvLookup& env = processEnv);

}  // namespace trellune
