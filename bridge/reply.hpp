// The ways a command's reply travels back into the page: the response of a
// scheme request, and the scripts evaluated for posted messages and channel
// messages. Pure text building; the transport layer sends the results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/channel_data_queue.hpp"
#include "bridge/command.hpp"
#include "bridge/invocation.hpp"

namespace trellune {

// JSON replies at least this long travel over a channel as a fetch.
inline constexpr std::size_t kChannelInlineJsonLimit = 8192;
// Raw replies at least this long travel over a channel as a fetch.
inline constexpr std::size_t kChannelInlineBytesLimit = 1024;
// Object and array JSON longer than this is evaluated through JSON.parse.
inline constexpr std::size_t kJsonParseThreshold = 10240;

using SchemeResponse = HttpResponse;

// 200 with the reply: JSON or raw bytes, outcome "ok" or "error". The body
// is moved out of `reply`, so a large raw reply is not copied.
SchemeResponse schemeReply(CommandReply reply);
// 500, text/plain, no outcome header.
SchemeResponse schemeFailure(std::string_view text);
// OPTIONS is answered 200 and empty; other methods but POST get 405.
// Nothing for POST.
std::optional<SchemeResponse> answerByMethod(std::string_view method);

// Everything the shell hands to a document goes through one call,
// "window.<internals>.deliver([<token>, <id>, <kind>, ...])": one JSON array,
// which the engine reads with its JSON reader instead of compiling a script,
// and which the page drops unread unless <token> is the token its document
// drew (the invocation's document-token header). Kinds:
//   [t, id, "reply", encoding, value]            to the callback id
//   [t, id, "message", encoding, value, index]   a numbered channel message
//   [t, id, "end", index]                        a channel's end
//   [t, id, "event", encoding, payload, event, [listener ids]]
//   [t, id, "listen", event, target, handlerId]  records listener id
// Encodings: "json" (the value itself), "text" (a JSON string holding the
// value's JSON text, parsed by the page after the token matched), "bytes"
// (an array of numbers, an ArrayBuffer on arrival), "fetch" (the id of a
// body queued for the channel-fetch command).
std::string deliveryScript(std::string_view token, std::uint32_t id, std::string_view rest);

// The encoding and value of JSON text, as delivery fields: "json", itself,
// or "text", the text as a JSON string when it is an object or array longer
// than kJsonParseThreshold.
std::string jsonValueFields(std::string_view jsonText);

// A JSON string literal of `text`; invalid UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text);

// "[1,2,3]": bytes as a JSON array of numbers.
std::string byteArrayJson(const Bytes& bytes);

// "console.error(<text as a JSON string>)".
std::string consoleErrorScript(std::string_view text);

// Where a channel message goes: the invocation's success callback (reply
// channel, no index) or the next numbered message of a page channel.
struct ChannelTarget {
  std::uint32_t callback = 0;
  std::optional<std::uint32_t> index;
};

// "[t, id, "end", n]" for the channel `callbackId` of document `token`.
std::string channelEndScript(std::string_view token, std::uint32_t callbackId, std::uint32_t index);

// The channel-send primitive: small bodies inline, larger ones stored in
// `queue` for the document `owner` and fetched by it with the
// channel-fetch command, which the page starts once the token matched.
std::string channelSendScript(const ChannelTarget& target, CommandReply body, ChannelDataQueue& queue,
                              const PageDocument& owner);

// The script that delivers `reply` to a posted-message invocation made by
// the document `owner`.
std::string postedReplyScript(const CommandInvocation& invocation, CommandReply reply, ChannelDataQueue& queue,
                              const PageDocument& owner);

// What a document gets in place of a reply or channel message meant for a
// document that has gone: a delivery to the id under no token, which every
// document drops with its console warning naming the id.
std::string droppedDeliveryScript(std::uint32_t id);

}  // namespace trellune
