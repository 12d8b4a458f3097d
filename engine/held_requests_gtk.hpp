// Requests on the "ipc" scheme that carry a wrong invoke key: they are never
// answered, and held per web view until the engine lets go of them (the
// page aborted one, or its document went away), the web view commits a new
// document or ends, or more than kMaxDroppedPerWebview are held. Main
// thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/gobject_ptr.hpp"

namespace trellune {

// Wrong-key requests held unanswered per web view. Past this the oldest is
// finished with a network error: the engine keeps a request, its body and
// its task for as long as the page leaves it pending, so letting go of it
// without finishing it would free nothing.
constexpr std::size_t kMaxDroppedPerWebview = 16;

class HeldRequests {
 public:
  HeldRequests();
  ~HeldRequests();
  HeldRequests(const HeldRequests&) = delete;
  HeldRequests& operator=(const HeldRequests&) = delete;

  // Holds `request` of `webviewLabel` unanswered; the oldest of that web
  // view is refused when there are more than kMaxDroppedPerWebview.
  void hold(const std::string& webviewLabel, GObjectPtr<WebKitURISchemeRequest> request);
  // Lets go of every request of `webviewLabel`, unanswered.
  void release(std::string_view webviewLabel);

  struct Table;

 private:
  std::shared_ptr<Table> table_;
};

}  // namespace trellune
