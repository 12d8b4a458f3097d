#include "bridge/reply.hpp"

#include <nlohmann/json.hpp>

#include "config/identifiers.hpp"

namespace trellune {
namespace {

// A JSON string literal of `text`. Texts may quote the page's own bytes (a
// parser's error names what it last read, which can be part of a UTF-8
// sequence), so invalid UTF-8 becomes U+FFFD instead of failing.
std::string jsString(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

SchemeResponse withCors(SchemeResponse response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(ids::kResponseHeader));
  return response;
}

bool isObjectOrArray(std::string_view json) { return !json.empty() && (json.front() == '{' || json.front() == '['); }

// The message expression of a channel message around `value`.
std::string channelMessage(const ChannelTarget& target, std::string_view value) {
  if (!target.index) return std::string(value);
  return "{ message: " + std::string(value) + ", index: " + std::to_string(*target.index) + " }";
}

std::string internals() { return "window." + std::string(ids::kInternals); }

}  // namespace

SchemeResponse schemeReply(CommandReply reply) {
  SchemeResponse response;
  response.status = 200;
  switch (reply.kind) {
    case CommandReply::Kind::Json:
    case CommandReply::Kind::Error:
      response.contentType = "application/json";
      response.body = toBytes(reply.json);
      break;
    case CommandReply::Kind::Bytes:
      response.contentType = "application/octet-stream";
      response.body = std::move(reply.bytes);
      break;
  }
  response.headers.emplace_back(std::string(ids::kResponseHeader), reply.failed() ? "error" : "ok");
  return withCors(std::move(response));
}

SchemeResponse schemeFailure(std::string_view text) {
  return withCors(SchemeResponse{500, "text/plain", {}, toBytes(text)});
}

std::optional<SchemeResponse> answerByMethod(std::string_view method) {
  if (method == "POST") return std::nullopt;
  if (method == "OPTIONS") return withCors(SchemeResponse{200, "", {{"Access-Control-Allow-Headers", "*"}}, {}});
  return withCors(SchemeResponse{405, "text/plain", {}, toBytes("only POST and OPTIONS are allowed")});
}

std::string scriptValue(std::string_view jsonText) {
  if (jsonText.size() <= kJsonParseThreshold || !isObjectOrArray(jsonText)) return std::string(jsonText);
  std::string out = "JSON.parse('";
  out.reserve(jsonText.size() + 32);
  for (char c : jsonText) {
    if (c == '\\' || c == '\'') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {  // JSON whitespace; a raw line break would end the literal
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else {
      out.push_back(c);
    }
  }
  out.append("')");
  return out;
}

std::string runCallbackScript(std::uint32_t id, std::string_view value) {
  return internals() + ".runCallback(" + std::to_string(id) + ", " + std::string(value) + ")";
}

std::string deliverScript(std::uint32_t id, std::string_view value) {
  return internals() + ".deliver([" + std::to_string(id) + ", " + std::string(value) + "])";
}

std::string byteArrayJson(const Bytes& bytes) {
  std::string out = "[";
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(bytes[i]));
  }
  out.push_back(']');
  return out;
}

std::string consoleErrorScript(std::string_view text) { return "console.error(" + jsString(text) + ")"; }

std::string channelSendScript(const ChannelTarget& target, CommandReply body, ChannelDataQueue& queue,
                              const PageDocument& owner) {
  const bool isBytes = body.kind == CommandReply::Kind::Bytes;
  if (!isBytes && body.json.size() < kChannelInlineJsonLimit)
    return runCallbackScript(target.callback, channelMessage(target, body.json));
  if (isBytes && body.bytes.size() < kChannelInlineBytesLimit)
    return runCallbackScript(target.callback,
                             channelMessage(target, "new Uint8Array(" + byteArrayJson(body.bytes) + ").buffer"));

  const std::uint32_t id = queue.push(std::move(body), owner);
  const std::string headers = "{ headers: { " + jsString(ids::kChannelIdHeader) + ": " +
                              jsString(std::to_string(id)) + " } }";
  return internals() + ".invoke(" + jsString(ids::kChannelFetchCommand) + ", null, " + headers +
         ").then((response) => { " + runCallbackScript(target.callback, channelMessage(target, "response")) +
         " }).catch(console.error)";
}

std::string postedReplyScript(const CommandInvocation& invocation, CommandReply reply, ChannelDataQueue& queue,
                              const PageDocument& owner) {
  const bool channelAllowed = !invocation.schemeBlocked && invocation.command != ids::kChannelFetchCommand;
  switch (reply.kind) {
    case CommandReply::Kind::Error:
      return deliverScript(invocation.error, scriptValue(reply.json));
    case CommandReply::Kind::Json:
      if (channelAllowed && isObjectOrArray(reply.json))
        return channelSendScript(ChannelTarget{invocation.callback, std::nullopt}, std::move(reply), queue, owner);
      return deliverScript(invocation.callback, scriptValue(reply.json));
    case CommandReply::Kind::Bytes:
      if (channelAllowed)
        return channelSendScript(ChannelTarget{invocation.callback, std::nullopt}, std::move(reply), queue, owner);
      return deliverScript(invocation.callback, byteArrayJson(reply.bytes));
  }
  return {};
}

std::string droppedDeliveryScript(std::uint32_t id) { return internals() + ".deliver([" + std::to_string(id) + "])"; }

}  // namespace trellune
