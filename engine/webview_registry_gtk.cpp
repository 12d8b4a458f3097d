/*
 * Keeps one record for each live web view, by label, and a Watch beside it that listens to the
 * view's signals. A committed load or an ended web process advances the record's document number
 * and tells the `gone_` observers; the view's destruction ends the record and tells the `ended_`
 * observers. Replies and other late work compare document numbers to learn whether their page is
 * still there. Lookups return null or an empty optional for a label that is not registered.
 */
#include "engine/webview_registry_gtk.hpp"

#include <algorithm>

#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "engine/client_area_gtk.hpp"

namespace trellune {

// Signal connections of one web view; they end with the watch, when the
// record ends.
struct WebviewRegistry::Watch {
  WebviewRegistry* registry;
  std::string label;
  SignalConnections connections;
  WeakNotify finalized;

  // The number is raised before the observers run, so they already see the new one. A crash and
  // the reload after it both count, say from 4 to 5 and then to 6; only a difference matters, not
  // the size of the step.
  void documentGone() const {
    auto it = registry->records_.find(label);
    if (it == registry->records_.end()) return;
    // From here on, what was meant for the document that went is dropped.
    ++it->second.document;
    for (auto& observer : registry->gone_) observer(it->second);
  }
  void onLoadChanged(WebKitWebView*, WebKitLoadEvent event) {
    // Until the commit the old document is still in place, so a navigation that fails earlier
    // leaves its number valid.
    if (event == WEBKIT_LOAD_COMMITTED) documentGone();
  }
  void onProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason) { documentGone(); }
  // end() deletes this watch, so nothing may touch its members after the call.
  void onDestroy(GtkWidget*) { registry->end(label); }
  // Reached only when the view is finalized without being destroyed first.
  static void onFinalized(Watch& watch, GObject*) { watch.registry->end(watch.label); }
};

WebviewRegistry::WebviewRegistry() = default;

WebviewRegistry::~WebviewRegistry() = default;

// A label already in use has its old record ended first, observers included, so that a label never
// has two records or two watches.
void WebviewRegistry::add(WebviewRecord record) {
  main_thread::require("WebviewRegistry::add");
  if (records_.count(record.label) != 0) end(record.label);
  // The signals keep the watch's address, so it lives on the heap, where growth of `watches_` does
  // not move it.
  auto watch = std::make_unique<Watch>(Watch{this, record.label, {}, {}});
  watch->connections += connectSignal<&Watch::onLoadChanged>(record.view, "load-changed", watch.get());
  watch->connections += connectSignal<&Watch::onProcessEnded>(record.view, "web-process-terminated", watch.get());
  watch->connections += connectSignal<&Watch::onDestroy>(record.view, "destroy", watch.get());
  watch->finalized = addWeakRef<&Watch::onFinalized>(record.view, watch.get());
  watches_.push_back(std::move(watch));
  // Copied first, because the record is moved from in the same call that needs its label as the
  // key.
  const std::string label = record.label;
  records_.emplace(label, std::move(record));
}

// An unknown or already ended label is ignored, so a repeated call tells the observers nothing.
// They run while the record still exists and can look it up, but must not end the same label
// themselves, as `it` is used after them.
void WebviewRegistry::end(const std::string& label) {
  auto it = records_.find(label);
  if (it == records_.end()) return;
  for (auto& observer : ended_) observer(label);
  records_.erase(it);
  // The watch goes last: when called from one of its handlers, `label` refers to the watch's own
  // string and is still needed for this search.
  auto watch = std::find_if(watches_.begin(), watches_.end(), [&](const auto& w) { return w->label == label; });
  if (watch != watches_.end()) watches_.erase(watch);
}

const WebviewRecord* WebviewRegistry::find(std::string_view label) const {
  auto it = records_.find(label);
  return it == records_.end() ? nullptr : &it->second;
}

const WebviewRecord* WebviewRegistry::find(const WebKitWebView* view) const {
  for (const auto& [label, record] : records_)
    if (record.view == view) return &record;
  return nullptr;
}

// Prefers the web view that has the focus and otherwise takes the first in the map's order; null
// when the window holds none. A view not yet placed in a window is its own toplevel and so matches
// no window.
const WebviewRecord* WebviewRegistry::findIn(const GtkWindow* window) const {
  const WebviewRecord* first = nullptr;
  for (const auto& [label, record] : records_) {
    GtkWidget* widget = GTK_WIDGET(record.view);
    if (static_cast<const void*>(gtk_widget_get_toplevel(widget)) != window) continue;
    if (gtk_widget_has_focus(widget)) return &record;
    if (first == nullptr) first = &record;
  }
  return first;
}

std::vector<WebviewInfo> WebviewRegistry::webviews() const {
  std::vector<WebviewInfo> out;
  for (const auto& [label, record] : records_) out.push_back(WebviewInfo{record.windowLabel, record.label});
  return out;
}

// The toolkit measures in logical pixels, so all four values are multiplied by the scale: at scale
// 2, a view at (0, 40) of 800 by 600 gives (0, 80) and 1600 by 1200. A negative width or height
// counts as 0, since the cast to unsigned would make it huge.
std::optional<WebviewBounds> WebviewRegistry::webviewBounds(std::string_view label) const {
  main_thread::require("WebviewRegistry::webviewBounds");
  const WebviewRecord* record = find(label);
  if (record == nullptr) return std::nullopt;
  GtkWidget* widget = GTK_WIDGET(record->view);
  GtkAllocation allocation{};
  gtk_widget_get_allocation(widget, &allocation);
  const int scale = gtk_widget_get_scale_factor(widget);
  // The position inside the window's client area, below a title bar that the
  // toolkit draws.
  const GdkPoint position = positionInClientArea(widget);
  return WebviewBounds{
      PhysicalPosition{position.x * scale, position.y * scale},
      PhysicalSize{static_cast<std::uint32_t>(std::max(0, allocation.width) * scale),
                   static_cast<std::uint32_t>(std::max(0, allocation.height) * scale)},
  };
}

std::optional<std::uint64_t> WebviewRegistry::currentDocument(std::string_view webviewLabel) const {
  const WebviewRecord* record = find(webviewLabel);
  if (record == nullptr) return std::nullopt;
  return record->document;
}

// Runs the script in whatever document the view shows now, so a caller that means a certain
// document must compare currentDocument first. With no callback given, the script's result and
// errors are not reported back.
void WebviewRegistry::evaluateScript(std::string_view webviewLabel, const std::string& script) {
  main_thread::require("WebviewRegistry::evaluateScript");
  const WebviewRecord* record = find(webviewLabel);
  if (record == nullptr) return;
  webkit_web_view_evaluate_javascript(record->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      "trellune://bridge/reply.js", nullptr, nullptr, nullptr);
}

}  // namespace trellune
