/* The floor of the events benchmark: a bare WebKitGTK window that loads the
 * same page as the shell and evaluates the same scripts the shell would, with
 * the least work the engine allows. Its "ipc" scheme (registered as secure)
 * answers POST requests with status 200, the outcome header "ok" and the
 * CORS headers the page needs:
 *
 * - a request with "Bench-Stream-Count: N", "Bench-Stream-Size: S" and
 *   "Bench-Stream-Callback: C" sends N numbered channel messages of S bytes
 *   to the page's callback C, built as the shell builds them: small ones
 *   inline in the script, larger ones stored here and fetched by the page
 *   with the channel-id header; it answers N;
 * - a request with "Trellune-Channel-Id: I" answers the stored message I;
 * - any other request evaluates its body as a script and answers null.
 *
 * Usage: events_floor [address]   (default: the hosted address) */
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *kOutcomeHeader = "Trellune-Response";
static const char *kChannelIdHeader = "Trellune-Channel-Id";
static const char *kInternals = "window.__TRELLUNE_INTERNALS__";
static const gsize kInlineBytesLimit = 1024;

static WebKitWebView *view;
static GHashTable *stored; /* channel-data id -> GBytes */
static guint next_stored_id;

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

static void finish_with_text(WebKitURISchemeRequest *request, const char *json) {
  GBytes *bytes = g_bytes_new(json, strlen(json));
  finish_with_bytes(request, bytes, "application/json");
  g_bytes_unref(bytes);
}

static void evaluate(const char *script, gssize length) {
  webkit_web_view_evaluate_javascript(view, script, length, NULL, "floor://reply.js", NULL, NULL,
                                      NULL);
}

static void send_message(guint callback, guint index, guint size) {
  guint8 *data = g_malloc(size);
  for (guint i = 0; i < size; ++i) data[i] = (guint8)(index + i);
  GString *script = g_string_new(NULL);
  if (size < kInlineBytesLimit) {
    g_string_append_printf(script, "%s.runCallback(%u, { message: new Uint8Array([", kInternals,
                           callback);
    for (guint i = 0; i < size; ++i) g_string_append_printf(script, i ? ",%u" : "%u", data[i]);
    g_string_append_printf(script, "]).buffer, index: %u })", index);
    g_free(data);
  } else {
    guint id = next_stored_id++;
    g_hash_table_insert(stored, GUINT_TO_POINTER(id), g_bytes_new_take(data, size));
    g_string_append_printf(script,
                           "%s.invoke(\"plugin:__TRELLUNE_CHANNEL__|fetch\", null, { headers: "
                           "{ \"%s\": \"%u\" } }).then((response) => { %s.runCallback(%u, "
                           "{ message: response, index: %u }) }).catch(console.error)",
                           kInternals, kChannelIdHeader, id, kInternals, callback, index);
  }
  evaluate(script->str, (gssize)script->len);
  g_string_free(script, TRUE);
}

static guint header_number(SoupMessageHeaders *headers, const char *name) {
  const char *text = soup_message_headers_get_one(headers, name);
  return text ? (guint)g_ascii_strtoull(text, NULL, 10) : 0;
}

static void on_ipc_request(WebKitURISchemeRequest *request, gpointer user_data) {
  (void)user_data;
  SoupMessageHeaders *in = webkit_uri_scheme_request_get_http_headers(request);
  if (in != NULL && soup_message_headers_get_one(in, kChannelIdHeader) != NULL) {
    gpointer key = GUINT_TO_POINTER(header_number(in, kChannelIdHeader));
    GBytes *bytes = g_hash_table_lookup(stored, key);
    if (bytes == NULL) {
      finish_with_text(request, "null");
      return;
    }
    g_hash_table_steal(stored, key);
    finish_with_bytes(request, bytes, "application/octet-stream");
    g_bytes_unref(bytes);
    return;
  }
  if (in != NULL && soup_message_headers_get_one(in, "Bench-Stream-Count") != NULL) {
    guint count = header_number(in, "Bench-Stream-Count");
    guint size = header_number(in, "Bench-Stream-Size");
    guint callback = header_number(in, "Bench-Stream-Callback");
    for (guint i = 0; i < count; ++i) send_message(callback, i, size);
    char answer[32];
    g_snprintf(answer, sizeof answer, "%u", count);
    finish_with_text(request, answer);
    return;
  }

  GInputStream *stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream != NULL) {
    /* The body of a page's fetch is held in memory: a plain read drains it. */
    GOutputStream *sink = g_memory_output_stream_new_resizable();
    g_output_stream_splice(sink, stream,
                           G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET,
                           NULL, NULL);
    GBytes *body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
    evaluate(g_bytes_get_data(body, NULL), (gssize)g_bytes_get_size(body));
    g_bytes_unref(body);
    g_object_unref(sink);
    g_object_unref(stream);
  }
  finish_with_text(request, "null");
}

int main(int argc, char **argv) {
  const char *url = "https://trellune.webapps.example/";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') url = argv[i];
  }
  gtk_init(&argc, &argv);
  stored = g_hash_table_new_full(NULL, NULL, NULL, (GDestroyNotify)g_bytes_unref);

  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "ipc");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Events floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, url);
  gtk_widget_show_all(window);

  gtk_main();
  g_hash_table_unref(stored);
  g_object_unref(context);
  return 0;
}
