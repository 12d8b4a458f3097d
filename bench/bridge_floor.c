/* The floor of the bridge benchmark: a bare WebKitGTK window that loads the
 * same page as the shell and answers its bridge traffic with the least work
 * the engine allows.
 *
 * - The "ipc" scheme (registered as secure) echoes a POST body back with
 *   status 200, the outcome header "ok", the request's Content-Type and the
 *   CORS headers the page needs to read it. A request carrying the
 *   "Bench-Reply-Bytes: N" header is answered with N zero bytes instead of
 *   the echo (a download-only floor for the raw-bytes measurement).
 * - The script message handler "ipc" echoes each posted text back by
 *   evaluating "window.__floorReply(<text>)" in the page.
 *
 * Usage: bridge_floor [address]   (default: the hosted address) */
#include <stdlib.h>
#include <string.h>

#include "floor_common.h"

static void on_ipc_request(WebKitURISchemeRequest* request, gpointer user_data) {
  (void)user_data;
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  const char* content_type = in ? soup_message_headers_get_one(in, "Content-Type") : NULL;
  if (content_type == NULL) content_type = "application/octet-stream";
  const char* reply_size = in ? soup_message_headers_get_one(in, "Bench-Reply-Bytes") : NULL;
  if (reply_size != NULL) {
    gsize size = (gsize)g_ascii_strtoull(reply_size, NULL, 10);
    GBytes* bytes = g_bytes_new_take(g_malloc0(size), size);
    finish_with_bytes(request, bytes, "application/octet-stream");
    g_bytes_unref(bytes);
    return;
  }

  GBytes* body = read_body(request);
  if (body == NULL) body = g_bytes_new(NULL, 0);
  finish_with_bytes(request, body, content_type);
  g_bytes_unref(body);
}

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer user_data) {
  (void)manager;
  WebKitWebView* view = WEBKIT_WEB_VIEW(user_data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  char* script = g_strconcat("window.__floorReply(", text, ")", NULL);
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, "floor://reply.js", NULL, NULL, NULL);
  g_free(script);
  g_free(text);
}

int main(int argc, char** argv) {
  const char* url = floor_address(argc, argv);
  gtk_init(&argc, &argv);
  WebKitWebContext* context = floor_context(on_ipc_request);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, NULL));
  webkit_user_content_manager_register_script_message_handler(manager, "ipc");
  g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_message), view);

  floor_run("Bridge floor", view, url);
  g_object_unref(manager);
  g_object_unref(context);
  return 0;
}
