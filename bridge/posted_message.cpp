#include "bridge/posted_message.hpp"

#include <limits>
#include <utility>

#include "bridge/json_fields.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

using json = nlohmann::ordered_json;

// A message whose fields are not what they must be.
Error missingField(std::string_view name) { return fail(missingFieldText(name), ErrorKind::Invalid); }
Error invalidType(const json& value, std::string_view expected) {
  return fail(invalidTypeText(value, expected), ErrorKind::Invalid);
}

Result<std::string> stringField(const json& object, std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end()) return missingField(name);
  if (!it->is_string()) return invalidType(*it, "a string");
  return it->get<std::string>();
}

Result<std::uint32_t> idField(const json& object, std::string_view name) {
  auto it = object.find(std::string(name));
  if (it == object.end()) return missingField(name);
  // The parser stores non-negative integers as unsigned, so -1 and 3.0 both fail the first test.
  // The range is compared at 64 bits, before narrowing: 4294967295 passes, while 4294967296 is
  // refused instead of wrapping to 0.
  if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return invalidType(*it, "u32");
  return it->get<std::uint32_t>();
}

// options: absent or null, or an object whose known members have fixed types.
Status readOptions(const json& object, CommandInvocation& invocation) {
  auto it = object.find("options");
  if (it == object.end() || it->is_null()) return okStatus();
  if (!it->is_object()) return invalidType(*it, "struct Options");
  // A null member counts as absent and leaves the invocation's default in place; any other
  // non-boolean is an error.
  if (auto blocked = it->find("customProtocolIpcBlocked"); blocked != it->end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) return invalidType(*blocked, "a boolean");
    invocation.schemeBlocked = blocked->get<bool>();
  }
  if (auto headers = it->find("headers"); headers != it->end() && !headers->is_null()) {
    if (!headers->is_object()) return invalidType(*headers, "a map");
    // The ordered JSON type keeps members as the page wrote them, so the headers are appended in
    // that order.
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) return invalidType(value, "a string");
      invocation.headers.emplace_back(name, value.get<std::string>());
    }
  }
  return okStatus();
}

}  // namespace

std::string postedMessageTooLargeText() {
  return "posted message too large: the limit is " + std::to_string(kMaxPostedMessageLength >> 20) + " Mi characters";
}

Result<CommandInvocation> parsePostedMessage(std::string_view text, std::string url) {
  TRELLUNE_TRY(json message, readJson(text));
  if (!message.is_object()) return invalidType(message, "struct PostedMessage");

  CommandInvocation invocation;
  TRELLUNE_TRY(invocation.command, stringField(message, "cmd"));
  TRELLUNE_TRY(invocation.callback, idField(message, "callback"));
  TRELLUNE_TRY(invocation.error, idField(message, "error"));
  auto payload = message.find("payload");
  // Only absence is an error here: an explicit null is a valid payload.
  if (payload == message.end()) return missingField("payload");
  invocation.body = std::move(*payload);  // the rest of the message is read after, not the payload
  TRELLUNE_CHECK(readOptions(message, invocation));
  // Read last, so a missing key is reported only when the fields before it are right. The key is
  // just carried along here, not compared.
  TRELLUNE_TRY(invocation.invokeKey, stringField(message, ids::kInvokeKeyField));
  invocation.url = std::move(url);
  return invocation;
}

}  // namespace trellune
