/* A bare WebKitGTK window whose cookies live in the engine's text cookie
 * store: the "plain text store" contender of bench/cookie_soak.py. Its data
 * folder is the shell's ($XDG_DATA_HOME/fr.trellune.desktop) and its cookie
 * file is "cookies" in it, as the shell kept them before its cookie database. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  const char* url = "https://trellune.webapps.example/";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') url = argv[i];
  }
  gtk_init(&argc, &argv);

  const char* data_home = g_getenv("XDG_DATA_HOME");
  g_autofree char* folder = data_home != NULL && data_home[0] == '/'
                                ? g_build_filename(data_home, "fr.trellune.desktop", NULL)
                                : g_build_filename(g_get_home_dir(), ".local", "share", "fr.trellune.desktop", NULL);
  g_autofree char* cookies = g_build_filename(folder, "cookies", NULL);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", folder, "base-cache-directory", folder, NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Text cookie store");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);

  gtk_main();
  g_object_unref(context);
  g_object_unref(manager);
  return 0;
}
