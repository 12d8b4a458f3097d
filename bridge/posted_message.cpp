#include "bridge/posted_message.hpp"

#include <limits>
#include <utility>

#include "bridge/json_fields.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

using json = nlohmann::ordered_json;

std::string missingField(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

Result<std::string> stringField(const json& object, std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end()) return fail(missingField(name));
  if (!it->is_string()) return fail(invalidTypeText(*it, "a string"));
  return it->get<std::string>();
}

Result<std::uint32_t> idField(const json& object, std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end()) return fail(missingField(name));
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return fail(invalidTypeText(*it, "u32"));
  return it->get<std::uint32_t>();
}

// options: absent or null, or an object whose known members have fixed types.
Status readOptions(const json& object, CommandInvocation& invocation) {
  auto it = object.find("options");
  if (it == object.end() || it->is_null()) return okStatus();
  if (!it->is_object()) return fail(invalidTypeText(*it, "struct Options"));
  if (auto blocked = it->find("customProtocolIpcBlocked"); blocked != it->end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) return fail(invalidTypeText(*blocked, "a boolean"));
    invocation.schemeBlocked = blocked->get<bool>();
  }
  if (auto headers = it->find("headers"); headers != it->end() && !headers->is_null()) {
    if (!headers->is_object()) return fail(invalidTypeText(*headers, "a map"));
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return fail(invalidTypeText(value, "a string"));
      invocation.headers.emplace_back(name, value.get<std::string>());
    }
  }
  return okStatus();
}

}  // namespace

std::string postedMessageTooLargeText() {
  return "posted message too large: the limit is " + std::to_string(kMaxPostedMessageLength >> 20) +
         " Mi characters";
}

Result<CommandInvocation> parsePostedMessage(std::string_view text, std::string url) {
  auto parsed = readJson(text);
  if (!parsed) return fail(parsed.error());
  json& message = *parsed;
  if (!message.is_object()) return fail(invalidTypeText(message, "struct PostedMessage"));

  CommandInvocation invocation;
  auto cmd = stringField(message, "cmd");
  if (!cmd) return fail(cmd.error());
  invocation.command = std::move(*cmd);
  auto callback = idField(message, "callback");
  if (!callback) return fail(callback.error());
  invocation.callback = *callback;
  auto error = idField(message, "error");
  if (!error) return fail(error.error());
  invocation.error = *error;
  auto payload = message.find("payload");
  if (payload == message.end()) return fail(missingField("payload"));
  invocation.body = std::move(*payload);  // the rest of the message is read after, not the payload
  if (auto status = readOptions(message, invocation); !status) return fail(status.error());
  auto key = stringField(message, ids::kInvokeKeyField);
  if (!key) return fail(key.error());
  invocation.invokeKey = std::move(*key);
  invocation.url = std::move(url);
  return invocation;
}

}  // namespace trellune
