#include "engine/hung_page_gtk.hpp"

#include <memory>

#include "base/gobject_ptr.hpp"
#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "recovery/hang_probe.hpp"

namespace trellune {
namespace {

using recovery::HangProbe;

constexpr const char* kDataKey = "trellune-hang-watch";
// The probe runs here, out of the page's reach: the page cannot hook it,
// and it cannot tell the page's own scripts apart from nothing.
constexpr const char* kProbeWorld = "trellune-hang-probe";

HangProbe::Clock::time_point now() { return HangProbe::Clock::now(); }

// The probe state of one web view, with the pending evaluation, its timer
// and the window to close. Owned by the web view; stops when the view is
// destroyed, gone when it is finalized.
class HangWatch {
 public:
  explicit HangWatch(WebKitWebView* view) : view_(view) {
    connections_ += connectSignal<&HangWatch::onScriptDialog>(view, "script-dialog", this);
    // The engine shows a script dialog as a child of the web view, and
    // removes it when the dialog closes (answered, or its page gone).
    connections_ += connectSignal<&HangWatch::onChildRemoved>(view, "remove", this);
    connections_ += connectSignal<&HangWatch::onResponsiveness>(view, "notify::is-web-process-responsive", this);
    connections_ += connectSignal<&HangWatch::onDestroy>(view, "destroy", this);
  }
  ~HangWatch() { stop(); }
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  bool hung() {
    if (webkit_web_view_get_is_web_process_responsive(view_) == FALSE) probe_.unresponsive();
    return probe_.state() == HangProbe::State::Hung;
  }

  void closeRequested(GtkWidget* window) {
    if (destroyed_) return;
    window_.reset(window);
    switch (probe_.closeRequested(now())) {
      case HangProbe::OnClose::Ask:
        ask();
        break;
      case HangProbe::OnClose::Wait:
        break;
      case HangProbe::OnClose::Close:
        return closeWindow();
    }
    arm();
  }

 private:
  // What the evaluation carries back: the watch, and the cancellable that
  // says whether the watch (and this probe) still exists.
  struct Pending {
    HangWatch* watch;
    GObjectPtr<GCancellable> cancellable;
  };

  void ask() {
    cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    auto pending = std::make_unique<Pending>(Pending{this, GObjectPtr<GCancellable>::retain(cancellable_.get())});
    const AsyncReady ready =
        asyncReady(std::move(pending), [](std::unique_ptr<Pending> p, GObject* object, GAsyncResult* result) {
          onAnswer(std::move(p), object, result);
        });
    webkit_web_view_evaluate_javascript(view_, "0", -1, kProbeWorld, nullptr, cancellable_.get(), ready.ready,
                                        ready.data);
  }

  static void onAnswer(std::unique_ptr<Pending> pending, GObject* object, GAsyncResult* result) {
    GError* raw = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &raw))
      g_object_unref(value);
    const GErrorPtr error(raw);
    if (g_cancellable_is_cancelled(pending->cancellable.get())) return;  // the watch or this probe is gone
    // Any other outcome is an answer: the page ran the probe, or its web
    // process is gone (a new one starts; it is not hung).
    HangWatch* self = pending->watch;
    self->cancellable_.reset();
    self->probe_.answered();
    self->arm();
  }

  // Sets the timer for what the probe has left, or none.
  void arm() {
    removeTimer();
    const auto left = probe_.remaining(now());
    if (!left) return;
    // One millisecond more, so that the deadline has passed when it fires.
    timer_ = addTimeout(static_cast<guint>(left->count()) + 1, this, [](HangWatch& self) -> gboolean {
      self.timer_.remove();
      if (self.probe_.expired(now()))
        self.closeWindow();
      else
        self.arm();
      return G_SOURCE_REMOVE;
    });
  }

  gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*) {
    probe_.dialogShown(now());
    arm();
    return FALSE;  // the engine shows it
  }

  void onChildRemoved(GtkContainer*, GtkWidget*) {
    probe_.dialogClosed(now());
    if (!destroyed_) arm();
  }

  void onResponsiveness(GObject*, GParamSpec*) {
    if (probe_.state() != HangProbe::State::Probing) return;
    if (webkit_web_view_get_is_web_process_responsive(view_) == FALSE && probe_.unresponsive()) closeWindow();
  }

  void onDestroy(GtkWidget*) {
    destroyed_ = true;
    stop();
  }

  // A hung page cannot decide: closes the window as if nothing listened.
  // The destruction may end this watch: nothing of it is touched after.
  void closeWindow() {
    GtkWidget* window = window_.get();
    stop();
    if (window != nullptr) gtk_widget_destroy(window);
  }

  void stop() {
    removeTimer();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    cancellable_.reset();
    window_.reset();
  }

  void removeTimer() { timer_.remove(); }

  WebKitWebView* view_;
  HangProbe probe_;
  GObjectPtr<GCancellable> cancellable_;  // of the pending evaluation
  WeakPtr<GtkWidget> window_;             // cleared if the window goes first
  SourceHandle timer_;
  bool destroyed_ = false;
  SignalConnections connections_;  // last, so they go first
};

HangWatch& watchOf(WebKitWebView* view) {
  if (auto* watch = static_cast<HangWatch*>(g_object_get_data(G_OBJECT(view), kDataKey))) return *watch;
  auto owned = std::make_unique<HangWatch>(view);
  HangWatch& watch = *owned;
  setOwnedData(view, kDataKey, std::move(owned));  // owned by the view
  return watch;
}

}  // namespace

void watchForHangs(WebKitWebView* view) {
  main_thread::require("watchForHangs");
  watchOf(view);
}

bool pageHung(WebKitWebView* view) {
  main_thread::require("pageHung");
  return watchOf(view).hung();
}

void closeIfPageHangs(WebKitWebView* view, GtkWidget* window) {
  main_thread::require("closeIfPageHangs");
  watchOf(view).closeRequested(window);
}

}  // namespace trellune
