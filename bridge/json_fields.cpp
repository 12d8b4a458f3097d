#include "bridge/json_fields.hpp"

namespace trellune {

namespace {

template <class Json>
std::string describe(const Json& value) {
  using Type = typename Json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return std::string("boolean `") + (value.template get<bool>() ? "true" : "false") + "`";
    // A string a page sent is valid UTF-8; one made elsewhere may not be.
    case Type::string:
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Type::number_integer:
    case Type::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Type::number_float:
      return "floating point `" + value.dump() + "`";
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    default:
      return "value";
  }
}

template <class Json>
std::string invalid(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace

std::string missingFieldText(std::string_view path) { return "missing field `" + std::string(path) + "`"; }

std::string describeJsonType(const nlohmann::json& value) { return describe(value); }
std::string describeJsonType(const nlohmann::ordered_json& value) { return describe(value); }

std::string invalidTypeText(const nlohmann::json& value, std::string_view expected) { return invalid(value, expected); }
std::string invalidTypeText(const nlohmann::ordered_json& value, std::string_view expected) {
  return invalid(value, expected);
}

}  // namespace trellune
