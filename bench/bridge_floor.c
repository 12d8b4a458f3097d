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
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *kOutcomeHeader = "Trellune-Response";

static void finish_with_bytes(WebKitURISchemeRequest *request, GBytes *bytes,
                              const char *content_type) {
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse *response =
      webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", kOutcomeHeader);
  soup_message_headers_append(headers, kOutcomeHeader, "ok");
  soup_message_headers_replace(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers); /* takes ownership */
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void on_ipc_request(WebKitURISchemeRequest *request, gpointer user_data) {
  (void)user_data;
  SoupMessageHeaders *in = webkit_uri_scheme_request_get_http_headers(request);
  const char *content_type = in ? soup_message_headers_get_one(in, "Content-Type") : NULL;
  if (content_type == NULL) content_type = "application/octet-stream";
  const char *reply_size = in ? soup_message_headers_get_one(in, "Bench-Reply-Bytes") : NULL;
  if (reply_size != NULL) {
    gsize size = (gsize)g_ascii_strtoull(reply_size, NULL, 10);
    GBytes *bytes = g_bytes_new_take(g_malloc0(size), size);
    finish_with_bytes(request, bytes, "application/octet-stream");
    g_bytes_unref(bytes);
    return;
  }

  GBytes *body = NULL;
  GInputStream *stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream != NULL) {
    /* The body of a page's fetch is held in memory: a plain read drains it. */
    GOutputStream *sink = g_memory_output_stream_new_resizable();
    g_output_stream_splice(sink, stream,
                           G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET,
                           NULL, NULL);
    body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
    g_object_unref(sink);
    g_object_unref(stream);
  } else {
    body = g_bytes_new(NULL, 0);
  }
  finish_with_bytes(request, body, content_type);
  g_bytes_unref(body);
}

static void on_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result,
                       gpointer user_data) {
  (void)manager;
  WebKitWebView *view = WEBKIT_WEB_VIEW(user_data);
  char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  char *script = g_strconcat("window.__floorReply(", text, ")", NULL);
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, "floor://reply.js", NULL, NULL,
                                      NULL);
  g_free(script);
  g_free(text);
}

int main(int argc, char **argv) {
  const char *url = "https://trellune.webapps.example/";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') url = argv[i];
  }
  gtk_init(&argc, &argv);

  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "ipc");

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bridge floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                 "user-content-manager", manager, NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "ipc");
  g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(on_message), view);

  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);

  gtk_main();
  g_object_unref(manager);
  g_object_unref(context);
  return 0;
}
