// A shell module: a name, a table of named commands (the handlers of the
// commands that its declaration in config/commands/ names), an optional page
// initialisation script and an optional set-up step.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "bridge/command.hpp"

namespace trellune {

struct CommandEntry {
  std::string name;
  CommandHandler handler;
};

struct Module {
  std::string name;
  std::vector<CommandEntry> commands;
  // Commands the catalogue admits that this module leaves unimplemented
  // here: the dispatcher answers them with its not-found text.
  std::vector<std::string> notImplementedHere;
  std::string script;  // injected wrapped in a function; empty for none
  // Runs once with the module's configuration (JSON null in this product).
  std::function<Status(const nlohmann::json& config)> setup;

  const CommandHandler* find(std::string_view command) const {
    for (const auto& entry : commands)
      if (entry.name == command) return &entry.handler;
    return nullptr;
  }

  // Whether `command` is one of the module's rows, implemented or not.
  bool names(std::string_view command) const;

  // A command table with a repeated name is a start-up error.
  Status checkTable() const;
};

}  // namespace trellune
