// The reply builder. Whatever the reply, the script for the page is exactly
// one call of the page's callback: the runCallback call with the id and a
// value that reads back as the reply, or (on a channel) the fetch whose
// result goes to that callback. Input: one byte choosing the reply's kind
// and transport, four bytes of callback id, the reply's content.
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

const std::string kCall = "window." + std::string(ids::kInternals) + ".runCallback(";
const std::string kDeliver = "window." + std::string(ids::kInternals) + ".deliver([";

// The text of a single-quoted script string literal that holds only the
// escapes the builder writes; nothing when the literal is not closed exactly
// at its end or holds a raw quote or line break.
std::optional<std::string> readQuoted(std::string_view literal) {
  std::string out;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    const char c = literal[i];
    if (c == '\'' || c == '\n' || c == '\r') return std::nullopt;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i == literal.size()) return std::nullopt;
    switch (literal[i]) {
      case '\\': out.push_back('\\'); break;
      case '\'': out.push_back('\''); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      default: return std::nullopt;
    }
  }
  return out;
}

// Checks that `script` delivers a value to `id`, as "<runCallback><id>,
// <value>)" or "<deliver><id>, <value>])", and gives the value.
std::string_view callValue(std::string_view script, std::uint32_t id) {
  for (const auto& [call, close] : {std::pair<std::string, std::string_view>{kCall, ")"}, {kDeliver, "])"}}) {
    const std::string head = call + std::to_string(id) + ", ";
    if (script.substr(0, head.size()) != head) continue;
    fuzz::check(script.size() >= head.size() + close.size() && script.ends_with(close), "the script ends the call");
    return script.substr(head.size(), script.size() - head.size() - close.size());
  }
  fuzz::check(false, "the script starts with a delivery to the callback");
  return {};
}

// The value must read back as `json`: the JSON text itself, or a JSON.parse
// of a string literal holding it.
void checkJsonValue(std::string_view value, const std::string& json) {
  const std::string_view open = "JSON.parse('";
  if (value.substr(0, open.size()) == open) {
    fuzz::check(value.size() >= open.size() + 2 && value.substr(value.size() - 2) == "')", "JSON.parse closes");
    auto text = readQuoted(value.substr(open.size(), value.size() - open.size() - 2));
    fuzz::check(text && *text == json, "the quoted JSON reads back as the reply");
  } else {
    fuzz::check(value == json, "inline JSON is the reply itself");
  }
  // The value is one JSON value, so it cannot close the call early.
  fuzz::check(readJson(json).ok(), "the reply is one JSON value");
}

void checkBytesValue(std::string_view value, const Bytes& bytes) {
  auto parsed = readJson(value);
  fuzz::check(parsed && parsed->is_array() && parsed->size() == bytes.size(), "bytes as one array of numbers");
  for (std::size_t i = 0; i < bytes.size(); ++i) fuzz::check((*parsed)[i] == bytes[i], "byte values are kept");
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
    case 1: reply = CommandReply::okBytes(Bytes(content.begin(), content.end())); break;
    default: reply = CommandReply::error(toValidUtf8(content)); break;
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
  const PageDocument owner{"main", 1};
  const std::string script = postedReplyScript(invocation, reply, queue, owner);

  if (sent.kind == CommandReply::Kind::Error) {
    checkJsonValue(callValue(script, invocation.error), sent.json);
    return 0;
  }
  const std::string fetchHead = "window." + std::string(ids::kInternals) + ".invoke(";
  if (script.substr(0, fetchHead.size()) == fetchHead) {
    // A large body waits in the queue under the id the script fetches.
    fuzz::check(!invocation.schemeBlocked, "no channel fetch once the scheme is blocked");
    const auto quote = script.find(std::string(ids::kChannelIdHeader) + "\": \"");
    fuzz::check(quote != std::string::npos, "the fetch names the channel-data id");
    const auto start = quote + ids::kChannelIdHeader.size() + 4;
    auto queued = parseDecimalU32(std::string_view(script).substr(start, script.find('"', start) - start));
    fuzz::check(queued.has_value(), "the channel-data id is a number");
    auto body = queue.take(*queued, owner);
    fuzz::check(body && body->json == sent.json && body->bytes == sent.bytes, "the queued body is the reply");
    const std::string tail = ").then((response) => { " + kCall + std::to_string(id) + ", response) }).catch(console.error)";
    fuzz::check(script.size() > tail.size() && script.substr(script.size() - tail.size()) == tail,
                "the fetched body goes to the callback");
    return 0;
  }
  const std::string_view value = callValue(script, id);
  if (sent.kind == CommandReply::Kind::Json) {
    checkJsonValue(value, sent.json);
  } else {
    const std::string_view open = "new Uint8Array(", close = ").buffer";
    if (value.substr(0, open.size()) == open) {
      fuzz::check(value.size() >= open.size() + close.size() &&
                      value.substr(value.size() - close.size()) == close,
                  "the buffer expression closes");
      checkBytesValue(value.substr(open.size(), value.size() - open.size() - close.size()), sent.bytes);
    } else {
      checkBytesValue(value, sent.bytes);
    }
  }
  return 0;
}
