/*
 * Turns an HttpResponse into the engine's own response object, or a message into a load error, and
 * finishes the scheme request with it. Both forms of finishSchemeRequest end in the moving one,
 * which hands the body over as a stream and sets status, content type and headers before the
 * request is finished.
 */
#include "engine/scheme_response_gtk.hpp"

#include <libsoup/soup.h>

#include "base/gobject_ptr.hpp"
#include "base/main_thread.hpp"
#include "base/signal.hpp"

namespace trellune {

void finishSchemeRequest(WebKitURISchemeRequest* request, const HttpResponse& reply) {
  finishSchemeRequest(request, HttpResponse(reply));
}

void finishSchemeRequest(WebKitURISchemeRequest* request, HttpResponse&& reply) {
  main_thread::require("finishSchemeRequest");
  // The body buffer moves into the GBytes, which frees it when the engine
  // has read the stream.
  auto body = std::make_unique<Bytes>(std::move(reply.body));
  // Pointer and length are read before body.release() below: arguments are evaluated in no fixed
  // order, and after the release `body` is null.
  const gconstpointer data = body->data();
  const gsize length = body->size();
  const auto size = static_cast<gint64>(length);
  GBytesPtr bytes(g_bytes_new_with_free_func(data, length, deleterOf<Bytes>(), body.release()));
  // The stream takes its own reference to the bytes, so the body outlives this function although
  // `bytes` drops its reference on return.
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status), nullptr);
  if (!reply.contentType.empty())
    webkit_uri_scheme_response_set_content_type(response.get(), reply.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps repeated names as separate headers, where replacing would leave only the last
  // value.
  for (const auto& [name, value] : reply.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The engine takes the page-visible Content-Type from the header map.
  if (!reply.contentType.empty()) soup_message_headers_replace(headers, "Content-Type", reply.contentType.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void failSchemeRequest(WebKitURISchemeRequest* request, const char* message) {
  main_thread::require("failSchemeRequest");
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace trellune
