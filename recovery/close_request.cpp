/*
 * Orders the checks so that an unknown web view is handed over unwatched before `hung` is
 * consulted.
 */
#include "recovery/close_request.hpp"

namespace trellune::recovery {

CloseAction decideClose(const PageAtClose& page) {
  if (!page.listens) return CloseAction::Close;
  if (!page.known) return CloseAction::HandToPage;
  if (page.hung) return CloseAction::Close;
  return CloseAction::HandToPageAndWatch;
}

}  // namespace trellune::recovery
