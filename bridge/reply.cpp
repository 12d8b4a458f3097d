/*
 * Builds what goes back to the page for a command. Scheme requests get an HTTP response, with the
 * outcome in a header; posted messages and channels get a script, and every delivery script is put
 * together by deliveryScript. For those, the kind and size of the body decide whether it is
 * written into the script or parked in the ChannelDataQueue, with only its id sent.
 */
#include "bridge/reply.hpp"

#include <nlohmann/json.hpp>

#include "config/identifiers.hpp"

namespace trellune {
namespace {

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

SchemeResponse withCors(SchemeResponse response) {
  // The page's origin differs from the scheme's, so without the first header the browser would
  // withhold the response, and without the second a script could not read the outcome header.
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(ids::kResponseHeader));
  return response;
}

// Looks at the first character only, so the JSON must have no leading white space; empty text
// counts as neither.
bool isObjectOrArray(std::string_view json) { return !json.empty() && (json.front() == '{' || json.front() == '['); }

// The delivery of `fields` (encoding and value) to the channel's target.
std::string channelDelivery(const ChannelTarget& target, std::string_view token, std::string_view fields) {
  if (!target.index) return deliveryScript(token, target.callback, "\"reply\", " + std::string(fields));
  return deliveryScript(token, target.callback,
                        "\"message\", " + std::string(fields) + ", " + std::to_string(*target.index));
}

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
  // A failed command still travels with status 200; this header is what tells it from a success.
  response.headers.emplace_back(std::string(ids::kResponseHeader), reply.failed() ? "error" : "ok");
  return withCors(std::move(response));
}

SchemeResponse schemeFailure(std::string_view text) {
  return withCors(SchemeResponse{500, "text/plain", {}, toBytes(text)});
}

std::optional<SchemeResponse> answerByMethod(std::string_view method) {
  // No value means the request is not answered yet and the caller has to run the command.
  if (method == "POST") return std::nullopt;
  if (method == "OPTIONS") return withCors(SchemeResponse{200, "", {{"Access-Control-Allow-Headers", "*"}}, {}});
  return withCors(SchemeResponse{405, "text/plain", {}, toBytes("only POST and OPTIONS are allowed")});
}

// Texts may quote the page's own bytes (a parser's error names what it last
// read, which can be part of a UTF-8 sequence), so invalid UTF-8 becomes
// U+FFFD instead of failing.
std::string jsonString(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonValueFields(std::string_view jsonText) {
  // Exactly 10240 characters still go as "json"; an array of 10241 goes as "text". A long string
  // or number stays "json" at any length.
  if (jsonText.size() <= kJsonParseThreshold || !isObjectOrArray(jsonText)) return "\"json\", " + std::string(jsonText);
  return "\"text\", " + jsonString(jsonText);
}

std::string deliveryScript(std::string_view token, std::uint32_t id, std::string_view rest) {
  std::string out = "window." + std::string(ids::kInternals) + "." + std::string(ids::kDeliveryEntry) + "([";
  // The 24 spare characters cover the token's quotes, two separators, an id of up to ten digits
  // and the closing brackets, 18 in all. Escapes in the token may need more, which only costs a
  // reallocation.
  out.reserve(out.size() + token.size() + rest.size() + 24);
  out += jsonString(token);
  out += ", ";
  out += std::to_string(id);
  if (!rest.empty()) {
    out += ", ";
    out += rest;
  }
  out += "])";
  return out;
}

std::string byteArrayJson(const Bytes& bytes) {
  std::string out = "[";
  // A byte takes at most four characters, as in "255,", and the brackets two more, so the string
  // does not grow while it is filled.
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(bytes[i]));
  }
  out.push_back(']');
  return out;
}

std::string consoleErrorScript(std::string_view text) { return "console.error(" + jsonString(text) + ")"; }

std::string channelEndScript(std::string_view token, std::uint32_t callbackId, std::uint32_t index) {
  return deliveryScript(token, callbackId, "\"end\", " + std::to_string(index));
}

std::string channelSendScript(const ChannelTarget& target, CommandReply body, ChannelDataQueue& queue,
                              const PageDocument& owner) {
  const bool isBytes = body.kind == CommandReply::Kind::Bytes;
  // 8191 characters go inline and 8192 are queued. Anything not raw bytes takes this branch,
  // errors included.
  if (!isBytes && body.json.size() < kChannelInlineJsonLimit)
    return channelDelivery(target, owner.token, "\"json\", " + body.json);
  if (isBytes && body.bytes.size() < kChannelInlineBytesLimit)
    return channelDelivery(target, owner.token, "\"bytes\", " + byteArrayJson(body.bytes));
  // The body must be in the queue before the script exists, because the script carries the id that
  // push returns. That id names the queued body, not the callback.
  const std::uint32_t id = queue.push(std::move(body), owner);
  return channelDelivery(target, owner.token, "\"fetch\", " + std::to_string(id));
}

std::string postedReplyScript(const CommandInvocation& invocation, CommandReply reply, ChannelDataQueue& queue,
                              const PageDocument& owner) {
  // The fetch command's own reply must not be queued: a body of 1024 bytes or more would be
  // answered with yet another fetch id and never arrive.
  const bool channelAllowed = !invocation.schemeBlocked && invocation.command != ids::kChannelFetchCommand;
  const auto deliverTo = [&](std::uint32_t id, std::string_view fields) {
    return deliveryScript(owner.token, id, "\"reply\", " + std::string(fields));
  };
  switch (reply.kind) {
    case CommandReply::Kind::Error:
      return deliverTo(invocation.error, jsonValueFields(reply.json));
    case CommandReply::Kind::Json:
      // Only objects and arrays may be queued. Strings, numbers and other scalars are written into
      // the script whatever their length.
      if (channelAllowed && isObjectOrArray(reply.json))
        return channelSendScript(ChannelTarget{invocation.callback, std::nullopt}, std::move(reply), queue, owner);
      return deliverTo(invocation.callback, jsonValueFields(reply.json));
    case CommandReply::Kind::Bytes:
      if (channelAllowed)
        return channelSendScript(ChannelTarget{invocation.callback, std::nullopt}, std::move(reply), queue, owner);
      // Inline once the scheme is blocked: an array of numbers, as ever.
      return deliverTo(invocation.callback, "\"json\", " + byteArrayJson(reply.bytes));
  }
  return {};
}

std::string droppedDeliveryScript(std::uint32_t id) { return deliveryScript("", id, ""); }

}  // namespace trellune
