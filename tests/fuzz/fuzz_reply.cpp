// The reply builder. Whatever the reply, the script for the page is exactly
// one call of the delivery entry whose one argument is JSON: the document's
// token, the callback id, and the reply as a value that reads back as the
// reply (inline, as JSON text, as bytes), or the id of the queued body that
// the page fetches. Input: one byte choosing the reply's kind and transport,
// four bytes of callback id, the reply's content.
#include <string>
#include <utility>

#include "bridge/channel_data_queue.hpp"
#include "bridge/invocation.hpp"
#include "bridge/reply.hpp"
#include "bridge/scheme_request.hpp"
#include "config/identifiers.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

namespace {

const std::string kEntry = "window." + std::string(ids::kInternals) + "." + std::string(ids::kDeliveryEntry) + "(";

// Checks that `script` is one delivery to `id` under `token` and gives its
// argument: [token, id, "reply", encoding, value].
nlohmann::json deliveryTo(const std::string& script, const std::string& token, std::uint32_t id) {
  fuzz::check(script.starts_with(kEntry) && script.ends_with(")"), "the script is one call of the entry");
  auto argument =
      nlohmann::json::parse(script.substr(kEntry.size(), script.size() - kEntry.size() - 1), nullptr, false);
  fuzz::check(!argument.is_discarded() && argument.is_array() && argument.size() == 5,
              "its argument is one JSON array");
  fuzz::check(argument[0] == token && argument[1] == id && argument[2] == "reply", "token, id and kind come first");
  return argument;
}

// The value must read back as `json`: the JSON value itself, or a JSON
// string holding its text.
void checkJsonValue(const nlohmann::json& argument, const std::string& json) {
  const auto expected = nlohmann::json::parse(json);
  if (argument[3] == "text") {
    fuzz::check(argument[4].is_string() && argument[4].get<std::string>() == json, "the text is the reply's JSON");
  } else {
    fuzz::check(argument[3] == "json" && argument[4] == expected, "inline JSON is the reply itself");
  }
}

void checkBytesValue(const nlohmann::json& value, const Bytes& bytes) {
  fuzz::check(value.is_array() && value.size() == bytes.size(), "bytes as one array of numbers");
  for (std::size_t i = 0; i < bytes.size(); ++i) fuzz::check(value[i] == bytes[i], "byte values are kept");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t mode = data[0];
  const std::uint32_t id = std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8 | std::uint32_t{data[3]} << 16 |
                           std::uint32_t{data[4]} << 24;
  const std::string_view content = fuzz::asText(data + 5, size - 5);

  CommandReply reply;
  switch (mode % 3) {
    case 0: {
      // Replies carry what a handler makes: serialised JSON values. Inputs
      // that are not JSON are carried as a JSON string.
      auto json = readJson(content);
      reply = json ? CommandReply::ok(*json) : CommandReply::ok(nlohmann::json(toValidUtf8(content)));
      break;
    }
    case 1:
      reply = CommandReply::okBytes(Bytes(content.begin(), content.end()));
      break;
    default:
      reply = CommandReply::error(toValidUtf8(content));
      break;
  }
  if ((mode / 3) % 2 == 1 && reply.kind == CommandReply::Kind::Json) {
    // Long object or array replies cross the JSON.parse threshold.
    auto json = nlohmann::json::array();
    const auto item = nlohmann::json::parse(reply.json);
    const std::size_t copies = kJsonParseThreshold / (reply.json.size() + 1) + 2;
    for (std::size_t i = 0; i < copies; ++i) json.push_back(item);
    reply = CommandReply::ok(json);
  }

  CommandInvocation invocation;
  invocation.command = "plugin:app|version";
  invocation.callback = id;
  invocation.error = id ^ 0x5a5a5a5aU;
  invocation.schemeBlocked = (mode & 0x40) != 0;
  ChannelDataQueue queue;
  const CommandReply sent = reply;
  const PageDocument owner{"main", 1, "0123456789abcdef0123456789abcdef"};
  const std::string script = postedReplyScript(invocation, reply, queue, owner);

  if (sent.kind == CommandReply::Kind::Error) {
    checkJsonValue(deliveryTo(script, owner.token, invocation.error), sent.json);
    return 0;
  }
  const auto argument = deliveryTo(script, owner.token, id);
  if (argument[3] == "fetch") {
    // A large body waits in the queue under the id the page fetches.
    fuzz::check(!invocation.schemeBlocked, "no channel fetch once the scheme is blocked");
    fuzz::check(argument[4].is_number_unsigned(), "the channel-data id is a number");
    auto body = queue.take(argument[4].get<std::uint32_t>(), owner);
    fuzz::check(body && body->json == sent.json && body->bytes == sent.bytes, "the queued body is the reply");
    return 0;
  }
  if (sent.kind == CommandReply::Kind::Json) {
    checkJsonValue(argument, sent.json);
  } else {
    fuzz::check(argument[3] == "bytes" || argument[3] == "json", "bytes inline");
    checkBytesValue(argument[4], sent.bytes);
  }
  return 0;
}
