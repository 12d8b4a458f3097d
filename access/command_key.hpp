// The parts of a module command key, "plugin:<module>|<command>", read once
// for the access decision and the routing that follows it.
#pragma once

#include <optional>
#include <string_view>

namespace trellune {

// The prefix of module command keys.
inline constexpr std::string_view kModuleCommandPrefix = "plugin:";

// The module and command names of a "plugin:" key: the module up to the
// first "|", the command up to the next "|" or the end (empty without "|").
struct CommandName {
  std::string_view module;
  std::string_view command;
};

// Nothing when `key` does not start with the module prefix.
constexpr std::optional<CommandName> splitCommandKey(std::string_view key) {
  if (!key.starts_with(kModuleCommandPrefix)) return std::nullopt;
  key.remove_prefix(kModuleCommandPrefix.size());
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return CommandName{key, {}};
  const auto rest = key.substr(bar + 1);
  return CommandName{key.substr(0, bar), rest.substr(0, rest.find('|'))};
}

}  // namespace trellune
