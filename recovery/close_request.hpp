// What a user's request to close a window leads to: the window closes at
// once unless its page listens for close requests and can still decide; a
// hung page cannot, and then the window closes as if nothing listened. When
// the page decides, the shell also watches that it still answers (see
// HangProbe), as long as it knows the page's web view. Plain decisions; no
// GLib.
#pragma once

namespace trellune::recovery {

enum class CloseAction {
  Close,               // destroyed at once
  HandToPage,          // the page hears the request and decides; the window stays open
  HandToPageAndWatch,  // the same, and the page is asked for an answer within the deadline
};

struct PageAtClose {
  bool listens = false;  // the window's page listens for close requests
  bool known = false;    // the shell knows the window's web view
  bool hung = false;     // that web view's page is known to be hung
};

CloseAction decideClose(const PageAtClose& page);

}  // namespace trellune::recovery
