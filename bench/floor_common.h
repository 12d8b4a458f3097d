/* What the bare WebKitGTK floors of the benchmarks share: the "ipc" scheme
 * registered as secure, its answer (status 200, the outcome header "ok" and
 * the CORS headers the page needs to read it), reading a request's body, and
 * the window that holds the web view. */
#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

static const char* kOutcomeHeader = "Trellune-Response";

static inline void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const char* content_type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(response, 200, NULL);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", kOutcomeHeader);
  soup_message_headers_append(headers, kOutcomeHeader, "ok");
  soup_message_headers_replace(headers, "Content-Type", content_type);
  webkit_uri_scheme_response_set_http_headers(response, headers); /* takes ownership */
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

/* The request's body, or NULL when it has none. The body of a page's fetch
 * is held in memory: a plain read drains it. */
static inline GBytes* read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == NULL) return NULL;
  GOutputStream* sink = g_memory_output_stream_new_resizable();
  g_output_stream_splice(sink, stream, G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET, NULL,
                         NULL);
  GBytes* body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
  g_object_unref(sink);
  g_object_unref(stream);
  return body;
}

/* The address to load: the first argument that is no option, else the
 * hosted address. */
static inline const char* floor_address(int argc, char** argv) {
  const char* url = "https://trellune.webapps.example/";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') url = argv[i];
  }
  return url;
}

/* A web context whose secure "ipc" scheme `on_request` answers. */
static inline WebKitWebContext* floor_context(WebKitURISchemeRequestCallback on_request) {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "ipc", on_request, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "ipc");
  return context;
}

/* Shows `view` in a 1360 x 860 window titled `title`, loads `url`, and runs
 * until the window is closed. */
static inline void floor_run(const char* title, WebKitWebView* view, const char* url) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, url);
  gtk_widget_show_all(window);
  gtk_main();
}
