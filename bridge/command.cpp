#include "bridge/command.hpp"

namespace trellune {

namespace {

template <class Json>
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.template get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string describeJsonType(const nlohmann::json& value) { return describe(value); }
std::string describeJsonType(const nlohmann::ordered_json& value) { return describe(value); }

std::string CommandCall::argError(std::string_view key, std::string_view reason) const {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

Result<const nlohmann::ordered_json*> CommandCall::rawArg(std::string_view key, bool required) const {
  const auto* json = std::get_if<nlohmann::ordered_json>(&body);
  if (json == nullptr) {
    return Error{argError(key, "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                   " but the IPC call used a bytes payload")};
  }
  if (json->is_object()) {
    auto it = json->find(std::string(key));
    if (it != json->end()) return &*it;
  }
  if (!required) return static_cast<const nlohmann::ordered_json*>(nullptr);
  return Error{argError(key, "command " + std::string(command) + " missing required key " + std::string(key))};
}

}  // namespace trellune
