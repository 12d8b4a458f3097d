/*
 * Turns GTK's drag signals on a web view into window events that carry file paths and a position.
 * The first motion asks for the file list, and its arrival sends "drag-enter"; later motions send
 * "drag-over". A drop asks for the list again, and that answer sends "drag-drop" and finishes the
 * drag. The handlers share one DropState, owned by the view, whose flags tell an arriving list
 * what it was asked for.
 */
#include "window/file_drops_gtk.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/signal.hpp"
#include "config/identifiers.hpp"
#include "host/event_sink.hpp"

namespace trellune {
namespace {

constexpr const char* kUriList = "text/uri-list";
// Data key on the web view: its `DropState`.
constexpr const char* kDropsKey = "trellune-file-drops";

struct DropState {
  std::string windowLabel;
  EventSink* events;
  DraggedPaths onPaths;
  bool requested = false;  // the file list has been asked for
  bool entered = false;    // "drag-enter" was sent
  bool dropping = false;   // the list asked for is the drop's
  // The pointer's last position, kept by motion and drop because the events sent when the list
  // arrives use it.
  double x = 0;
  double y = 0;
  SourceHandle leaveSource;
  SignalConnections connections;
  WeakNotify disposed;  // the view's: no leave is sent after it

  void emit(std::string_view suffix, const nlohmann::ordered_json& payload) {
    events->emitToWindow(windowLabel, std::string(ids::kEventPrefix) + std::string(suffix), payload);
  }
  nlohmann::ordered_json position() const { return {{"x", x}, {"y", y}}; }
  void reset() { requested = entered = dropping = false; }
  void cancelLeave() { leaveSource.remove(); }
};

bool carriesFiles(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    g_autofree gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    if (g_strcmp0(name, kUriList) == 0) return true;
  }
  return false;
}

// Scales widget coordinates to device pixels: at scale factor 2, (100, 40) becomes (200, 80).
void track(DropState& state, GtkWidget* widget, gint x, gint y) {
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  state.x = static_cast<double>(x) * scale;
  state.y = static_cast<double>(y) * scale;
}

void requestFiles(GtkWidget* widget, GdkDragContext* context, guint time) {
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriList), time);
}

gboolean onMotion(DropState& state, GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time) {
  if (!carriesFiles(context)) return FALSE;
  state.cancelLeave();
  track(state, widget, x, y);
  // Asked once per drag; motions before the list arrives send nothing, so "drag-over" cannot
  // precede "drag-enter".
  if (!state.requested) {
    state.requested = true;
    requestFiles(widget, context, time);
  } else if (state.entered) {
    state.emit("drag-over", {{"position", state.position()}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean onDrop(DropState& state, GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time) {
  if (!carriesFiles(context)) return FALSE;
  state.cancelLeave();
  track(state, widget, x, y);
  // Set before the request, so that onData takes the list as the drop's and finishes the drag.
  state.dropping = true;
  requestFiles(widget, context, time);
  return TRUE;
}

void onLeave(DropState& state, GtkWidget*, GdkDragContext*, guint) {
  if (!state.requested) return;
  // A drop is announced by a leave that comes just before it: the leave
  // waits for the loop to be idle, and a drop cancels it.
  state.cancelLeave();
  state.leaveSource = addIdle(&state, [](DropState& s) -> gboolean {
    s.leaveSource.remove();
    // A drag that left before its list came was never announced, so no leave is sent; the reset
    // then makes onData ignore a late list.
    if (s.entered) s.emit("drag-leave", nullptr);
    s.reset();
    return G_SOURCE_REMOVE;
  });
}

void onData(DropState& state, GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
            guint, guint time) {
  if (!state.requested && !state.dropping) return;  // not asked for by us
  if (!carriesFiles(context)) return;
  // Keeps the web view's own handling from also receiving the list that was asked for here.
  g_signal_stop_emission_by_name(widget, "drag-data-received");

  std::vector<std::string> paths;
  g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    g_autofree gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr) paths.emplace_back(path);
  }
  // Runs for the entering list and again for the drop's, each time before the page hears of the
  // paths.
  if (state.onPaths) state.onPaths(paths);

  if (state.dropping) {
    state.emit("drag-drop", {{"paths", paths}, {"position", state.position()}});
    gtk_drag_finish(context, TRUE, FALSE, time);
    state.reset();
    return;
  }
  if (!state.entered) {
    state.entered = true;
    state.emit("drag-enter", {{"paths", paths}, {"position", state.position()}});
  }
}

}  // namespace

void reportFileDrops(WebKitWebView* view, std::string windowLabel, EventSink& events, DraggedPaths onPaths) {
  auto owned = std::make_unique<DropState>(DropState{std::move(windowLabel), &events, std::move(onPaths)});
  // Taken before ownership moves to the view; the handlers below use this pointer.
  DropState* state = owned.get();
  setOwnedData(view, kDropsKey, std::move(owned));  // owned by the view
  state->connections += connectSignal<&onMotion>(view, "drag-motion", state);
  state->connections += connectSignal<&onDrop>(view, "drag-drop", state);
  state->connections += connectSignal<&onLeave>(view, "drag-leave", state);
  state->connections += connectSignal<&onData>(view, "drag-data-received", state);
  state->disposed = addWeakRef(view, state, [](DropState& s, GObject*) { s.cancelLeave(); });
}

}  // namespace trellune
