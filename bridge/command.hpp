// One command call as a module handler sees it: the decoded body, the
// invoking labels, argument decoding with the bridge's error texts, and the
// one reply the handler produces.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "base/completion.hpp"
#include "base/http_response.hpp"
#include "base/result.hpp"

namespace trellune {

// The arguments of an invocation: a JSON value, its object members in the
// order the page wrote them, or raw bytes.
struct InvocationBody : std::variant<nlohmann::ordered_json, Bytes> {
  using variant::variant;
  InvocationBody() = default;
  // A value built in C++ rather than read from a page: members in key order.
  InvocationBody(const nlohmann::json& value)  // NOLINT(google-explicit-constructor)
      : variant(std::in_place_index<0>, value) {}
};

// The one outcome of a command.
struct CommandReply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string json;  // JSON text of the result (Json) or of the error value (Error)
  Bytes bytes;       // raw result (Bytes)

  static CommandReply ok(const nlohmann::json& value) { return {Kind::Json, value.dump(), {}}; }
  // For results whose key order the page sees (sizes, monitors).
  template <class J, std::enable_if_t<std::is_same_v<J, nlohmann::ordered_json>, int> = 0>
  static CommandReply ok(const J& value) {
    return {Kind::Json, value.dump(), {}};
  }
  static CommandReply okJsonText(std::string text) { return {Kind::Json, std::move(text), {}}; }
  static CommandReply okBytes(Bytes data) { return {Kind::Bytes, {}, std::move(data)}; }
  static CommandReply error(std::string_view text) { return {Kind::Error, nlohmann::json(text).dump(), {}}; }
  static CommandReply errorValue(const nlohmann::json& value) { return {Kind::Error, value.dump(), {}}; }

  bool failed() const { return kind == Kind::Error; }
};

class ShellRuntime;

// Receives the reply of one call: move-only, called exactly once, on the main
// thread.
using Responder = Completion<CommandReply>;

// One call as its handler sees it. It points into the invocation, so it is
// valid only while the handler runs: a handler that answers later decodes
// what it needs into values first and captures those, never the call.
struct CommandCall {
  std::string_view command;  // short command name, without prefix and module
  const InvocationBody& body;
  std::string_view windowLabel;
  std::string_view webviewLabel;
  ShellRuntime& runtime;
  // The invocation's headers; null when the caller has none to give.
  const HeaderList* headers = nullptr;
  // The number of the web view's document that made the invocation (see
  // WebviewHost::currentDocument): what the call leaves for the page later
  // (channels, listeners, queued bodies) reaches that document only.
  std::uint64_t document = 0;

  // The value under `key` of the JSON argument object, or the argument error
  // text ("invalid args `key` for command `cmd`: reason").
  Result<const nlohmann::ordered_json*> rawArg(std::string_view key, bool required) const;

  template <class T>
  Result<T> arg(std::string_view key) const {
    auto raw = rawArg(key, true);
    if (!raw) return Error{raw.error()};
    return convert<T>(key, **raw);
  }

  // Absent keys and JSON null give std::nullopt.
  template <class T>
  Result<std::optional<T>> optionalArg(std::string_view key) const {
    auto raw = rawArg(key, false);
    if (!raw) return Error{raw.error()};
    if (*raw == nullptr || (*raw)->is_null()) return std::optional<T>{};
    auto value = convert<T>(key, **raw);
    if (!value) return Error{value.error()};
    return std::optional<T>{std::move(value).value()};
  }

  std::string argError(std::string_view key, std::string_view reason) const;

 private:
  template <class T>
  Result<T> convert(std::string_view key, const nlohmann::ordered_json& value) const {
    auto reason = typeMismatch<T>(value);
    if (!reason.empty()) return Error{argError(key, reason)};
    return value.get<T>();
  }

  // Empty when `value` can be read as T, else the decoder's reason.
  template <class T>
  static std::string typeMismatch(const nlohmann::ordered_json& value);
};

// Decoder reasons, one per accepted type.
std::string describeJsonType(const nlohmann::json& value);
std::string describeJsonType(const nlohmann::ordered_json& value);

template <class T>
std::string CommandCall::typeMismatch(const nlohmann::ordered_json& value) {
  auto expected = [&](std::string_view what) {
    return "invalid type: " + describeJsonType(value) + ", expected " + std::string(what);
  };
  if constexpr (std::is_same_v<T, nlohmann::json> || std::is_same_v<T, nlohmann::ordered_json>) {
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    return value.is_boolean() ? std::string{} : expected("a boolean");
  } else if constexpr (std::is_same_v<T, std::string>) {
    return value.is_string() ? std::string{} : expected("a string");
  } else if constexpr (std::is_same_v<T, double>) {
    return value.is_number() ? std::string{} : expected("a number");
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    // A non-negative integer built in C++ is stored as a signed number.
    const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (whole && value.get<std::uint64_t>() <= std::numeric_limits<T>::max()) return {};
    return expected(sizeof(T) == 4 ? "u32" : sizeof(T) == 8 ? "u64" : "an unsigned integer");
  } else if constexpr (std::is_integral_v<T>) {
    if (value.is_number_integer()) {
      auto v = value.get<std::int64_t>();
      if (v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max()) return {};
    }
    return expected(sizeof(T) == 4 ? "i32" : "i64");
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (value.is_array()) {
      bool all = true;
      for (const auto& e : value) all = all && e.is_string();
      if (all) return {};
    }
    return expected("a sequence of strings");
  } else if constexpr (std::is_same_v<T, Bytes>) {
    if (value.is_array()) {
      bool all = true;
      for (const auto& e : value)
        all = all && e.is_number_integer() && e.get<std::int64_t>() >= 0 && e.get<std::int64_t>() <= 255;
      if (all) return {};
    }
    return expected("a sequence of bytes");
  } else {
    static_assert(sizeof(T) == 0, "no decoder for this argument type");
  }
}

using CommandHandler = std::function<void(const CommandCall&, Responder)>;

// Adapts a handler that answers at once.
template <class F>
CommandHandler syncHandler(F f) {
  return [f = std::move(f)](const CommandCall& call, Responder respond) { respond(f(call)); };
}

}  // namespace trellune
