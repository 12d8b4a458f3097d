/* The floor of the events benchmark: a bare WebKitGTK window that loads the
 * same page as the shell and evaluates the same scripts the shell would, with
 * the least work the engine allows. Like the shell, it hands everything to
 * the page through one call with one JSON array,
 * window.__TRELLUNE_INTERNALS__.deliver([token, id, kind, ...]), under the
 * document token that the page's requests carry in "Trellune-Document"; the
 * page's side of it (token check, dispatch) is in bench/events_page.html.
 * Its "ipc" scheme (registered as secure) answers POST requests with status
 * 200, the outcome header "ok" and the CORS headers the page needs:
 *
 * - a request with "Bench-Stream-Count: N", "Bench-Stream-Size: S" and
 *   "Bench-Stream-Callback: C" sends N numbered channel messages of S bytes
 *   to the page's callback C, built as the shell builds them: small ones
 *   inline as an array of numbers, larger ones stored here and fetched by
 *   the page with the channel-id header; it answers N;
 * - a request with "Trellune-Channel-Id: I" answers the stored message I;
 * - any other request evaluates its body as a script and answers null (the
 *   page sends the event deliveries that the shell would evaluate).
 *
 * Usage: events_floor [address]   (default: the hosted address) */
#include <stdlib.h>
#include <string.h>

#include "floor_common.h"

static const char* kChannelIdHeader = "Trellune-Channel-Id";
static const char* kDocumentHeader = "Trellune-Document";
static const char* kDeliver = "window.__TRELLUNE_INTERNALS__.deliver";
static const gsize kInlineBytesLimit = 1024;

static WebKitWebView* view;
static GHashTable* stored; /* channel-data id -> GBytes */
static guint next_stored_id;

static void finish_with_text(WebKitURISchemeRequest* request, const char* json) {
  GBytes* bytes = g_bytes_new(json, strlen(json));
  finish_with_bytes(request, bytes, "application/json");
  g_bytes_unref(bytes);
}

static void evaluate(const char* script, gssize length) {
  webkit_web_view_evaluate_javascript(view, script, length, NULL, "floor://reply.js", NULL, NULL, NULL);
}

/* The page's document token, as the shell keeps it: hexadecimal digits only,
 * so it needs no escaping in the delivery's JSON. */
static gboolean plain_token(const char* token) {
  if (token == NULL || *token == '\0') return FALSE;
  for (const char* c = token; *c; ++c)
    if (!g_ascii_isxdigit(*c)) return FALSE;
  return TRUE;
}

static void send_message(const char* token, guint callback, guint index, guint size) {
  guint8* data = g_malloc(size);
  for (guint i = 0; i < size; ++i) data[i] = (guint8)(index + i);
  GString* script = g_string_new(NULL);
  g_string_append_printf(script, "%s([\"%s\", %u, \"message\", ", kDeliver, token, callback);
  if (size < kInlineBytesLimit) {
    g_string_append(script, "\"bytes\", [");
    for (guint i = 0; i < size; ++i) g_string_append_printf(script, i ? ",%u" : "%u", data[i]);
    g_string_append_c(script, ']');
    g_free(data);
  } else {
    guint id = next_stored_id++;
    g_hash_table_insert(stored, GUINT_TO_POINTER(id), g_bytes_new_take(data, size));
    g_string_append_printf(script, "\"fetch\", %u", id);
  }
  g_string_append_printf(script, ", %u])", index);
  evaluate(script->str, (gssize)script->len);
  g_string_free(script, TRUE);
}

static guint header_number(SoupMessageHeaders* headers, const char* name) {
  const char* text = soup_message_headers_get_one(headers, name);
  return text ? (guint)g_ascii_strtoull(text, NULL, 10) : 0;
}

static void on_ipc_request(WebKitURISchemeRequest* request, gpointer user_data) {
  (void)user_data;
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  if (in != NULL && soup_message_headers_get_one(in, kChannelIdHeader) != NULL) {
    gpointer key = GUINT_TO_POINTER(header_number(in, kChannelIdHeader));
    GBytes* bytes = g_hash_table_lookup(stored, key);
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
    const char* token = soup_message_headers_get_one(in, kDocumentHeader);
    if (!plain_token(token)) {
      g_printerr("events_floor: a stream request without a document token\n");
      finish_with_text(request, "null");
      return;
    }
    for (guint i = 0; i < count; ++i) send_message(token, callback, i, size);
    char answer[32];
    g_snprintf(answer, sizeof answer, "%u", count);
    finish_with_text(request, answer);
    return;
  }

  GBytes* body = read_body(request);
  if (body != NULL) {
    evaluate(g_bytes_get_data(body, NULL), (gssize)g_bytes_get_size(body));
    g_bytes_unref(body);
  }
  finish_with_text(request, "null");
}

int main(int argc, char** argv) {
  const char* url = floor_address(argc, argv);
  gtk_init(&argc, &argv);
  stored = g_hash_table_new_full(NULL, NULL, NULL, (GDestroyNotify)g_bytes_unref);
  WebKitWebContext* context = floor_context(on_ipc_request);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));

  floor_run("Events floor", view, url);
  g_hash_table_unref(stored);
  g_object_unref(context);
  return 0;
}
