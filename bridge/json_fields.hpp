// Reading typed values out of the JSON a page sends: one set of type rules,
// one description of a wrong value, and a reader of an object's keys that
// knows the path of what it reads ("schedule.at.date") so that a refusal
// names the value.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace trellune {

// "integer `5`", "string \"x\"", "map", ...: a wrong value as refusals name it.
std::string describeJsonType(const nlohmann::json& value);
std::string describeJsonType(const nlohmann::ordered_json& value);

// "invalid type: integer `5`, expected a string".
std::string invalidTypeText(const nlohmann::json& value, std::string_view expected);
std::string invalidTypeText(const nlohmann::ordered_json& value, std::string_view expected);

// "missing field `schedule.at`": a required key that is absent, named by its
// path.
std::string missingFieldText(std::string_view path);

// What reading `value` as T expects ("a string", "u32", ...) when `value`
// cannot be read as T; nothing when it can. `Json` is either JSON type (a
// page's arguments keep their key order).
template <class T, class Json>
std::optional<std::string_view> jsonMismatch(const Json& value) {
  using std::nullopt;
  if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>) {
    return nullopt;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return nullopt;
    return "a boolean";
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return nullopt;
    return "a string";
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.is_number()) return nullopt;
    return "a number";
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    // A non-negative integer built in C++ is stored as a signed number.
    const bool whole =
        value.is_number_unsigned() || (value.is_number_integer() && value.template get<std::int64_t>() >= 0);
    if (whole && value.template get<std::uint64_t>() <= std::numeric_limits<T>::max()) return nullopt;
    return sizeof(T) == 1 ? "u8" : sizeof(T) == 4 ? "u32" : sizeof(T) == 8 ? "u64" : "an unsigned integer";
  } else if constexpr (std::is_integral_v<T>) {
    if (value.is_number_unsigned()) {
      if (value.template get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return nullopt;
    } else if (value.is_number_integer()) {
      auto v = value.template get<std::int64_t>();
      if (v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()) return nullopt;
    }
    return sizeof(T) == 4 ? "i32" : "i64";
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (value.is_array()) {
      bool all = true;
      for (const auto& e : value) all = all && e.is_string();
      if (all) return nullopt;
    }
    return "a sequence of strings";
  } else if constexpr (std::is_same_v<T, Bytes>) {
    if (value.is_array()) {
      bool all = true;
      for (const auto& e : value)
        all = all && e.is_number_integer() && e.template get<std::int64_t>() >= 0 &&
              e.template get<std::int64_t>() <= 255;
      if (all) return nullopt;
    }
    return "a sequence of bytes";
  } else {
    static_assert(sizeof(T) == 0, "no reader for this type");
  }
}

// The keys of one JSON object, read with the type rules above. `path` names
// the object ("" for the outermost, "schedule.at" inside it); `refuse`
// words a refusal in the form its caller's texts use. A value that is not
// an object reads as one without keys.
class JsonFields {
 public:
  // The refusal of a value found at `where` (the path of the key) that is
  // not what `expected` says.
  using Refusal = Error (*)(const std::string& where, const nlohmann::json& value, std::string_view expected);

  JsonFields(const nlohmann::json& object, std::string path, Refusal refuse)
      : object_(object), path_(std::move(path)), refuse_(refuse) {}

  const nlohmann::json* find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  std::string where(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  }
  Error refuse(std::string_view key, const nlohmann::json& value, std::string_view expected) const {
    return refuse_(where(key), value, expected);
  }
  Error missing(std::string_view key) const { return fail(missingFieldText(where(key))); }

  // `value`, found under `key`, read as T.
  template <class T>
  Result<T> as(std::string_view key, const nlohmann::json& value) const {
    if (auto expected = jsonMismatch<T>(value)) return refuse(key, value, *expected);
    return value.get<T>();
  }
  // Absent or null: nothing.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<T>{};
    TRELLUNE_TRY(auto read, as<T>(key, *value));
    return std::optional<T>{std::move(read)};
  }
  template <class T>
  Result<T> required(std::string_view key) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) return missing(key);
    return as<T>(key, *value);
  }
  // Absent: `fallback`; null is refused like any other wrong type.
  template <class T>
  Result<T> orDefault(std::string_view key, T fallback) const {
    const nlohmann::json* value = find(key);
    if (value == nullptr) return fallback;
    return as<T>(key, *value);
  }
  // The object under `key` (known to be present), read the same way.
  Result<JsonFields> object(std::string_view key, const nlohmann::json& value, std::string_view expected) const {
    if (!value.is_object()) return refuse(key, value, expected);
    return JsonFields(value, where(key), refuse_);
  }

  const nlohmann::json& json() const { return object_; }

 private:
  const nlohmann::json& object_;
  std::string path_;
  Refusal refuse_;
};

}  // namespace trellune
