/* A bare WebKitGTK window that loads one address: the baseline against which
 * the shell's start-up time, memory and recovery are measured. It uses the
 * engine's defaults everywhere and adds nothing of its own; SIGUSR1 reloads
 * the page, as a user's reload would. With TRELLUNE_BARE_DATA set to a folder,
 * its web data and cache live there and its cookies in the SQLite database
 * "cookies.sqlite" of that folder, as the shell's do in its data folder. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView* automation_view;

/* Answers a WebDriver session with the one web view of this window. */
static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer user_data) {
  (void)session;
  (void)user_data;
  return automation_view;
}

/* A reload started by hand (bench/recovery.py sends SIGUSR1). */
static gboolean on_reload_signal(gpointer user_data) {
  webkit_web_view_reload(WEBKIT_WEB_VIEW(user_data));
  return G_SOURCE_CONTINUE;
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer user_data) {
  (void)context;
  (void)user_data;
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char** argv) {
  const char* url = "https://trellune.webapps.example/";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') url = argv[i];
  }
  /* The same switch as the shell's, so the harness can drive either. */
  const char* switch_value = g_getenv("TRELLUNE_WEBVIEW_AUTOMATION");
  gboolean automation = switch_value != NULL && strcmp(switch_value, "true") == 0;

  gtk_init(&argc, &argv);

  const char* data_folder = g_getenv("TRELLUNE_BARE_DATA");
  WebKitWebContext* context;
  if (data_folder != NULL) {
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", data_folder, "base-cache-directory", data_folder, NULL);
    char* cookies = g_build_filename(data_folder, "cookies.sqlite", NULL);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  } else {
    context = webkit_web_context_new();
  }
  webkit_web_context_set_automation_allowed(context, automation);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view =
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", automation, NULL);
  automation_view = WEBKIT_WEB_VIEW(view);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_unix_signal_add(SIGUSR1, on_reload_signal, view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);

  gtk_main();
  g_object_unref(context);
  return 0;
}
