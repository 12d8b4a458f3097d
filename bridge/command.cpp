/*
 * Finds a command call's arguments in its decoded body and words the refusals, which share one
 * lead naming the key and the command.
 */
#include "bridge/command.hpp"

namespace trellune {

std::string CommandCall::argLead(std::string_view key) const {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ");
  return out;
}

std::string CommandCall::argError(std::string_view key, std::string_view reason) const {
  std::string out = argLead(key);
  out.append(reason);
  return out;
}

Error CommandCall::argError(std::string_view key, Error reason) const {
  return prefixed(argLead(key), std::move(reason));
}

Result<const nlohmann::ordered_json*> CommandCall::rawArg(std::string_view key, bool required) const {
  const auto* json = std::get_if<nlohmann::ordered_json>(&body);
  // A bytes payload has no keys, so even an optional argument is refused here rather than taken as
  // absent.
  if (json == nullptr) {
    return Error{argError(key, "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                   " but the IPC call used a bytes payload")};
  }
  // A JSON body that is no object, such as an array, falls through as if the key were absent: null
  // for an optional argument, an error for a required one.
  if (json->is_object()) {
    auto it = json->find(std::string(key));
    if (it != json->end()) return &*it;
  }
  if (!required) return static_cast<const nlohmann::ordered_json*>(nullptr);
  return Error{argError(key, "command " + std::string(command) + " missing required key " + std::string(key))};
}

}  // namespace trellune
