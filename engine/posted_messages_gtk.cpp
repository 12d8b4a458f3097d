#include "engine/posted_messages_gtk.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "bridge/posted_message.hpp"
#include "bridge/reply.hpp"
#include "config/identifiers.hpp"
#include "engine/webview_registry_gtk.hpp"

namespace trellune {
namespace {

struct MessageTarget {
  WeakEndpoint endpoint;
  std::string webviewLabel;
};

// The part of an invocation a posted-message reply needs.
CommandInvocation replyAddress(const CommandInvocation& invocation) {
  CommandInvocation out;
  out.command = invocation.command;
  out.callback = invocation.callback;
  out.error = invocation.error;
  out.schemeBlocked = invocation.schemeBlocked;
  return out;
}

// The length of a posted string in UTF-16 code units, read from the engine
// without copying the string; 0 for other values (they are turned into short
// texts).
std::size_t messageLength(JSCValue* value) {
  if (jsc_value_is_string(value) == FALSE) return 0;
  auto length = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "length"));
  if (!length || jsc_value_is_number(length.get()) == FALSE) return 0;
  return static_cast<std::size_t>(jsc_value_to_double(length.get()));
}

void handlePostedMessage(const MessageTarget& target, WebKitJavascriptResult* result) {
  auto endpoint = target.endpoint.lock();
  if (!endpoint) return;
  const WebviewRecord* record = endpoint->webviews.find(target.webviewLabel);
  if (record == nullptr) return;

  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value != nullptr && messageLength(value) > kMaxPostedMessageLength) {
    endpoint->webviews.evaluateScript(target.webviewLabel, consoleErrorScript(postedMessageTooLargeText()));
    return;
  }
  GCharPtr text(value != nullptr ? jsc_value_to_string(value) : nullptr);
  const char* uri = webkit_web_view_get_uri(record->view);
  auto invocation =
      parsePostedMessage(text ? std::string_view(text.get()) : std::string_view(), uri != nullptr ? uri : "");
  if (!invocation) {
    endpoint->webviews.evaluateScript(target.webviewLabel, consoleErrorScript(std::string_view(invocation.error())));
    return;
  }
  WeakEndpoint weak = endpoint;
  auto address = replyAddress(*invocation);
  const std::string label = target.webviewLabel;
  const std::uint64_t document = record->document;
  PageDocument owner{label, document, std::string(documentTokenOf(invocation->headers))};
  endpoint->dispatchFrom(
      label, document, *invocation, Responder([weak, address, owner = std::move(owner)](CommandReply reply) {
        auto alive = weak.lock();
        if (!alive) return;
        // A first filter: a reply for a document that the shell knows has
        // gone is dropped here, and the next document only hears that some
        // callback id found nothing. A reply that the engine runs in the next
        // document all the same (it got there before the shell heard of the
        // commit) is dropped by the page, whose token it does not carry.
        if (alive->webviews.currentDocument(owner.webviewLabel) != owner.document) {
          const bool failed = reply.kind == CommandReply::Kind::Error;
          alive->webviews.evaluateScript(owner.webviewLabel,
                                         droppedDeliveryScript(failed ? address.error : address.callback));
          return;
        }
        alive->webviews.evaluateScript(
            owner.webviewLabel, postedReplyScript(address, std::move(reply), alive->runtime.channelData(), owner));
      }));
}

}  // namespace

bool receivePostedMessages(WebKitUserContentManager* manager, WeakEndpoint endpoint, std::string webviewLabel) {
  const std::string handler(ids::kIpcHandler);
  if (webkit_user_content_manager_register_script_message_handler(manager, handler.c_str()) == FALSE) return false;
  const std::string signal = "script-message-received::" + handler;
  connectSignalForLife(manager, signal.c_str(),
                       std::make_unique<MessageTarget>(MessageTarget{std::move(endpoint), std::move(webviewLabel)}),
                       [](MessageTarget& target, WebKitUserContentManager*, WebKitJavascriptResult* result) {
                         handlePostedMessage(target, result);
                       });
  return true;
}

}  // namespace trellune
