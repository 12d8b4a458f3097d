#include "engine/hung_page_gtk.hpp"

#include "base/main_thread.hpp"

namespace trellune {
namespace {

constexpr const char* kDataKey = "trellune-close-if-hung";

// One pending close request; owned by the web view, replaced by the next
// request, gone when the wait ends or the view is finalized.
class PendingClose {
 public:
  PendingClose(WebKitWebView* view, GtkWidget* window, std::chrono::milliseconds within)
      : view_(view), window_(window) {
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    notify_ = g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(onNotify), this);
    timer_ = g_timeout_add(static_cast<guint>(within.count()), onExpired, this);
  }
  ~PendingClose() {
    if (timer_ != 0) g_source_remove(timer_);
    // Gone already when the view is being finalized.
    if (g_signal_handler_is_connected(view_, notify_)) g_signal_handler_disconnect(view_, notify_);
    if (window_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  PendingClose(const PendingClose&) = delete;
  PendingClose& operator=(const PendingClose&) = delete;

 private:
  static void onNotify(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<PendingClose*>(data);
    if (!pageHung(self->view_) || self->window_ == nullptr) return;
    // A hung page cannot decide: close as if nothing listened.
    gtk_widget_destroy(self->window_);
  }
  static gboolean onExpired(gpointer data) {
    auto* self = static_cast<PendingClose*>(data);
    self->timer_ = 0;
    g_object_set_data(G_OBJECT(self->view_), kDataKey, nullptr);  // frees self
    return G_SOURCE_REMOVE;
  }

  WebKitWebView* view_;
  GtkWidget* window_;  // cleared if the window goes first
  gulong notify_ = 0;
  guint timer_ = 0;
};

}  // namespace

bool pageHung(WebKitWebView* view) { return webkit_web_view_get_is_web_process_responsive(view) == FALSE; }

void closeIfPageHangs(WebKitWebView* view, GtkWidget* window, std::chrono::milliseconds within) {
  main_thread::require("closeIfPageHangs");
  g_object_set_data_full(G_OBJECT(view), kDataKey,
                         new PendingClose(view, window, within),  // NOLINT(cppcoreguidelines-owning-memory)
                         [](gpointer data) { delete static_cast<PendingClose*>(data); });
}

}  // namespace trellune
