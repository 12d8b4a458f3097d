#include "bridge/json_fields.hpp"

namespace trellune {

std::string describeJsonType(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // A string a page sent is valid UTF-8; one made elsewhere may not be.
    case Type::string: return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Type::number_integer:
    case Type::number_unsigned: return "integer `" + value.dump() + "`";
    case Type::number_float: return "floating point `" + value.dump() + "`";
    case Type::array: return "sequence";
    case Type::object: return "map";
    default: return "value";
  }
}

std::string invalidTypeText(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describeJsonType(value) + ", expected " + std::string(expected);
}

}  // namespace trellune
