/*
 * Answers GTK's "delete-event" for a window, where FALSE lets the window be destroyed and TRUE
 * keeps it open. Each request looks up the window's page, finds out whether it listens and is
 * hung, and leaves the choice to decideClose; unless that says Close, the page is sent the event.
 * What a request needs travels in a CloseTarget that is handed over with the signal handler.
 */
#include "window/close_request_gtk.hpp"

#include <memory>
#include <utility>

#include "base/signal.hpp"
#include "config/identifiers.hpp"
#include "engine/hung_page_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"
#include "recovery/close_request.hpp"

namespace trellune {
namespace {

struct CloseTarget {
  std::string windowLabel;
  EventSink* events;
  const WebviewRegistry* webviews;
  std::function<void()> before;
};

gboolean closeRequested(CloseTarget& target, GtkWidget* widget) {
  if (target.before) target.before();
  const std::string name = std::string(ids::kEventPrefix) + "close-requested";
  const WebviewRecord* page = target.webviews->findIn(GTK_WINDOW(widget));
  const bool listens = target.events->listensOnWindow(target.windowLabel, name);
  // The hang check runs only for a page that listens and was found in the registry; the && order
  // also keeps a null page from being dereferenced.
  const auto action = recovery::decideClose(recovery::PageAtClose{
      .listens = listens, .known = page != nullptr, .hung = listens && page != nullptr && pageHung(page->view)});
  if (action == recovery::CloseAction::Close) return FALSE;  // destroyed at once
  target.events->emitToWindow(target.windowLabel, name, nullptr);
  // Asked after the event, so that a listener that never returns goes unanswered.
  if (action == recovery::CloseAction::HandToPageAndWatch) closeIfPageHangs(page->view, widget);
  return TRUE;  // the page decides: the window stays open
}

}  // namespace

void handleCloseRequests(GtkWindow* window, std::string windowLabel, EventSink& events, const WebviewRegistry& webviews,
                         std::function<void()> before) {
  connectSignalForLife(
      window, "delete-event",
      std::make_unique<CloseTarget>(CloseTarget{std::move(windowLabel), &events, &webviews, std::move(before)}),
      [](CloseTarget& target, GtkWidget* widget, GdkEvent*) -> gboolean { return closeRequested(target, widget); });
}

}  // namespace trellune
