#include "engine/page_recovery_gtk.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/gobject_ptr.hpp"
#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "base/texts.hpp"
#include "engine/page_stopped.hpp"
#include "recovery/page_recovery.hpp"

namespace trellune {
namespace {

using recovery::Clock;
using recovery::Duration;

constexpr const char* kDataKey = "trellune-page-recovery";

// `text` for HTML content.
std::string escaped(std::string_view text) {
  const GCharPtr markup(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
  return markup.get();
}

// Whether the web view's window is on screen: shown and not minimised.
bool windowShown(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_widget_is_toplevel(top)) return true;  // not yet in a window
  if (!gtk_widget_get_visible(top)) return false;
  GdkWindow* gdk = gtk_widget_get_window(top);
  return gdk == nullptr || (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

// The state of one web view; owned by the view and freed when it is finalized.
class PageRecovery {
 public:
  explicit PageRecovery(WebKitWebView* view) : view_(view) {
    connections_ += connectSignal<&PageRecovery::onLoadChanged>(view, "load-changed", this);
    connections_ += connectSignal<&PageRecovery::onLoadFailed>(view, "load-failed", this);
    connections_ += connectSignal<&PageRecovery::onDecidePolicy>(view, "decide-policy", this);
    connections_ += connectSignal<&PageRecovery::onProcessEnded>(view, "web-process-terminated", this);
    connections_ += connectSignal<&PageRecovery::onDestroy>(view, "destroy", this);
    // The process-wide monitor outlives every view.
    connections_ +=
        connectSignal<&PageRecovery::onNetworkChanged>(g_network_monitor_get_default(), "network-changed", this);
  }
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

 private:
  enum class Pending { None, CrashReload, NetworkRetry };
  // The shell's page-stopped page, shown while a crashing page waits: being
  // loaded, or shown. It has no address of its own (the web view's reads
  // "about:blank", as for any blank page), so only this tells it apart.
  enum class Stopped { No, Loading, Shown };

  void onLoadChanged(WebKitWebView*, WebKitLoadEvent event) {
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        loading_ = true;
        break;
      case WEBKIT_LOAD_COMMITTED:
        if (stopped_ == Stopped::Loading) stopped_ = Stopped::Shown;
        // The engine's own error page of a failed load is no success.
        if (std::exchange(errorPageNext_, false)) break;
        retry_.committed();
        if (pending_ == Pending::NetworkRetry) cancelTimer();
        break;
      case WEBKIT_LOAD_FINISHED:
        loading_ = false;
        break;
      default:
        break;
    }
  }

  // Keeps the engine's error page (returns FALSE) and decides on a retry.
  gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error) {
    const auto failure = recovery::classifyLoadFailure(
        g_quark_to_string(error->domain) ? g_quark_to_string(error->domain) : "", error->code);
    errorPageNext_ = failure == recovery::LoadFailure::Network;
    const auto delay = retry_.failed(failure, windowShown(view));
    if (pending_ == Pending::NetworkRetry) cancelTimer();
    if (delay && uri != nullptr) {
      address_ = uri;
      schedule(Pending::NetworkRetry, *delay);
    }
    return FALSE;
  }

  // While the page-stopped page is shown, any navigation of its main frame
  // (its Reload button asks for one) is the reload: the shell loads the page
  // that stopped at once, and nothing else.
  gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (stopped_ != Stopped::Shown || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    webkit_policy_decision_ignore(decision);
    cancelTimer();
    load();
    return TRUE;
  }

  void onProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
    // The shell ends it only when the web view goes.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const char* uri = webkit_web_view_get_uri(view);
    cancelTimer();
    retry_ = recovery::LoadRetry{};
    loading_ = false;
    errorPageNext_ = false;
    // The page-stopped page keeps the address of the page that stopped.
    if (stopped_ == Stopped::No) {
      if (uri == nullptr || *uri == '\0') return;
      address_ = uri;
    }
    if (address_.empty()) return;
    const Duration delay = crashes_.ended(Clock::now());
    if (delay == Duration::zero()) {
      load();
      return;
    }
    schedule(Pending::CrashReload, delay);
    showStoppedPage();
  }

  // The page is shown as HTML with no base address, so that its document
  // has no origin (neither the local asset origin nor the hosted one): no
  // cookie, stored data or bridge command of either. Its content address is
  // "about:blank" too, not the address of the page that stopped: the engine
  // reports the content address as the web view's address, which the bridge
  // takes as the origin of a posted message.
  void showStoppedPage() {
    const std::string_view what =
        tr("Trellune's page ended unexpectedly several times in a row. It will try again by itself in a moment.");
    const std::string html =
        fillText(generated::stoppedPageHtml(), {desktopTextLanguage().empty() ? "en" : desktopTextLanguage(),
                                                escaped(tr("Trellune: the page stopped")),
                                                escaped(tr("The page stopped")), escaped(what), escaped(tr("Reload"))});
    stopped_ = Stopped::Loading;
    webkit_web_view_load_alternate_html(view_, html.c_str(), "about:blank", nullptr);
  }

  void onNetworkChanged(GNetworkMonitor*, gboolean available) {
    if (available && !loading_ && pending_ == Pending::NetworkRetry && retry_.retryEarly(windowShown(view_))) {
      cancelTimer();
      load();
    }
  }

  void onDestroy(GtkWidget* widget) {
    cancelTimer();
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(widget));
  }

  void schedule(Pending what, Duration delay) {
    cancelTimer();
    pending_ = what;
    slowestWaited_ = delay >= recovery::LoadRetry::kLongestDelay;
    timer_ =
        addTimeout(static_cast<guint>(delay.count()), this, [](PageRecovery& recovery) { return recovery.onTimer(); });
  }

  gboolean onTimer() {
    timer_.remove();
    const Pending what = std::exchange(pending_, Pending::None);
    // At most one load at a time: a load under way decides by itself.
    if (what == Pending::NetworkRetry && loading_) return G_SOURCE_REMOVE;
    // A hidden or minimised window waits the slowest step before each retry.
    if (what == Pending::NetworkRetry && !windowShown(view_) && !slowestWaited_) {
      schedule(Pending::NetworkRetry, recovery::LoadRetry::kLongestDelay);
      return G_SOURCE_REMOVE;
    }
    load();
    return G_SOURCE_REMOVE;
  }

  void load() {
    main_thread::require("PageRecovery::load");
    retry_.retrying();
    crashes_.reloaded(Clock::now());
    stopped_ = Stopped::No;
    webkit_web_view_load_uri(view_, address_.c_str());
  }

  void cancelTimer() {
    timer_.remove();
    pending_ = Pending::None;
  }

  WebKitWebView* view_;
  recovery::CrashBackoff crashes_;
  recovery::LoadRetry retry_;
  std::string address_;  // what the next reload or retry loads
  Pending pending_ = Pending::None;
  Stopped stopped_ = Stopped::No;
  SourceHandle timer_;
  bool loading_ = false;
  bool errorPageNext_ = false;
  bool slowestWaited_ = false;
  SignalConnections connections_;  // last, so they go first
};

}  // namespace

void attachPageRecovery(WebKitWebView* view) {
  main_thread::require("attachPageRecovery");
  setOwnedData(view, kDataKey, std::make_unique<PageRecovery>(view));
}

}  // namespace trellune
