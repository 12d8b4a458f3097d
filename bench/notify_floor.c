/* The notification benchmark's floor: a bare GDBus program that sends COUNT
 * Notify calls to the notification service on the session bus, each over a
 * new connection of its own, with at most IN_FLIGHT exchanges at once, and
 * waits for every reply (bench/notify.py).
 *
 *   notify_floor COUNT IN_FLIGHT
 *
 * Prints "start" when it begins and "done <ms>" when the last reply came. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

static const char* address;
static int total, started, finished, in_flight_cap;
static GMainLoop* loop;
static gint64 begin;

static void start_one(void);

static void replied(GObject* source, GAsyncResult* result, gpointer data) {
  (void)data;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, NULL);
  if (reply != NULL) g_variant_unref(reply);
  g_dbus_connection_close(G_DBUS_CONNECTION(source), NULL, NULL, NULL);
  g_object_unref(source);
  finished++;
  if (started < total) start_one();
  if (finished == total) g_main_loop_quit(loop);
}

static void connected(GObject* source, GAsyncResult* result, gpointer data) {
  (void)source;
  int index = GPOINTER_TO_INT(data);
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, NULL);
  if (connection == NULL) {
    fprintf(stderr, "no connection\n");
    exit(1);
  }
  char summary[32];
  snprintf(summary, sizeof summary, "floor %d", index);
  g_dbus_connection_call(
      connection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", g_variant_new("(susssasa{sv}i)", "notify_floor", 0U, "notify_floor", summary, "", NULL, NULL, -1), NULL,
      G_DBUS_CALL_FLAGS_NONE, 25000, NULL, replied, NULL);
}

static void start_one(void) {
  int index = started++;
  g_dbus_connection_new_for_address(
      address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION, NULL,
      NULL, connected, GINT_TO_POINTER(index));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: notify_floor COUNT IN_FLIGHT\n");
    return 2;
  }
  total = atoi(argv[1]);
  in_flight_cap = atoi(argv[2]);
  address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == NULL || total <= 0 || in_flight_cap <= 0) return 2;
  loop = g_main_loop_new(NULL, FALSE);
  printf("start\n");
  fflush(stdout);
  begin = g_get_monotonic_time();
  while (started < total && started < in_flight_cap) start_one();
  g_main_loop_run(loop);
  printf("done %.1f\n", (double)(g_get_monotonic_time() - begin) / 1000.0);
  fflush(stdout);
  return 0;
}
