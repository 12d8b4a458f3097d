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
#include "bridge/json_fields.hpp"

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

  CommandReply() = default;
  CommandReply(Kind kind, std::string json, Bytes bytes) : kind(kind), json(std::move(json)), bytes(std::move(bytes)) {}
  // An error passed on unchanged, so that TRELLUNE_TRY works in handlers.
  CommandReply(const Error& error)  // NOLINT(google-explicit-constructor)
      : CommandReply(CommandReply::error(std::string_view(error.describe()))) {}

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
  // That document's token (see documentTokenOf): everything delivered to
  // it carries the token, and the page drops what carries another.
  std::string_view documentToken;

  // The value under `key` of the JSON argument object, or the argument error
  // text ("invalid args `key` for command `cmd`: reason").
  Result<const nlohmann::ordered_json*> rawArg(std::string_view key, bool required) const;

  template <class T>
  Result<T> arg(std::string_view key) const {
    TRELLUNE_TRY(auto raw, rawArg(key, true));
    return convert<T>(key, *raw);
  }

  // Absent keys and JSON null give std::nullopt.
  template <class T>
  Result<std::optional<T>> optionalArg(std::string_view key) const {
    TRELLUNE_TRY(auto raw, rawArg(key, false));
    if (raw == nullptr || raw->is_null()) return std::optional<T>{};
    TRELLUNE_TRY(auto value, convert<T>(key, *raw));
    return std::optional<T>{std::move(value)};
  }

  std::string argError(std::string_view key, std::string_view reason) const;
  // `reason` under the same lead, its kind kept.
  Error argError(std::string_view key, Error reason) const;

 private:
  // "invalid args `key` for command `cmd`: ".
  std::string argLead(std::string_view key) const;

  template <class T>
  Result<T> convert(std::string_view key, const nlohmann::ordered_json& value) const {
    if (auto expected = jsonMismatch<T>(value)) return Error{argError(key, invalidTypeText(value, *expected))};
    return value.get<T>();
  }
};

using CommandHandler = std::function<void(const CommandCall&, Responder)>;

// Adapts a handler that answers at once.
template <class F>
CommandHandler syncHandler(F f) {
  return [f = std::move(f)](const CommandCall& call, Responder respond) { respond(f(call)); };
}

}  // namespace trellune
