#include "engine/held_requests_gtk.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "base/unique_function.hpp"

namespace trellune {
namespace {

// One request held unanswered. The hold is a toggle reference: the engine
// holds its own references while the request is live and lets go of them
// when the page aborts it or its document goes away; then `onAbandoned`
// runs, so that the request is released at once rather than at the next
// commit.
class HeldRequest {
 public:
  HeldRequest(GObjectPtr<WebKitURISchemeRequest> request, std::uint64_t serial, UniqueFunction<void()> onAbandoned)
      : request_(request.get()), serial_(serial), onAbandoned_(std::move(onAbandoned)) {
    addToggleRef<&HeldRequest::toggled>(request_, this);
    request.reset();  // the toggle reference replaces the plain one
  }
  ~HeldRequest() { removeToggleRef<&HeldRequest::toggled>(request_, this); }
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;

  std::uint64_t serial() const { return serial_; }

  // Ends a request the page still waits for with a network error.
  void refuse() {
    if (abandoned_) return;
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_BUSY, "too many unanswered requests"));
    webkit_uri_scheme_request_finish_error(request_, error.get());
  }

 private:
  static void toggled(HeldRequest& self, GObject* /*object*/, gboolean isLastRef) {
    if (isLastRef == FALSE) return;
    self.abandoned_ = true;
    if (self.onAbandoned_) std::exchange(self.onAbandoned_, nullptr)();
  }

  WebKitURISchemeRequest* request_;
  std::uint64_t serial_;
  bool abandoned_ = false;
  UniqueFunction<void()> onAbandoned_;
};

}  // namespace

// By web view, oldest first.
struct HeldRequests::Table {
  std::map<std::string, std::deque<std::unique_ptr<HeldRequest>>, std::less<>> held;
  std::uint64_t nextSerial = 0;

  // Releases the held request `serial` of `label`, if it is still held.
  void releaseOne(const std::string& label, std::uint64_t serial) {
    auto it = held.find(label);
    if (it == held.end()) return;
    std::erase_if(it->second, [serial](const auto& h) { return h->serial() == serial; });
    if (it->second.empty()) held.erase(it);
  }
};

HeldRequests::HeldRequests() : table_(std::make_shared<Table>()) {}

HeldRequests::~HeldRequests() = default;

void HeldRequests::hold(const std::string& webviewLabel, GObjectPtr<WebKitURISchemeRequest> request) {
  const std::uint64_t serial = table_->nextSerial++;
  std::weak_ptr<Table> weak = table_;
  // Runs inside the engine's release of the request: the release itself
  // waits for the next turn of the loop.
  auto onAbandoned = [weak, label = webviewLabel, serial]() {
    main_thread::post([weak, label, serial]() {
      if (auto alive = weak.lock()) alive->releaseOne(label, serial);
    });
  };
  auto& held = table_->held[webviewLabel];
  held.push_back(std::make_unique<HeldRequest>(std::move(request), serial, onAbandoned));
  while (held.size() > kMaxDroppedPerWebview) {
    held.front()->refuse();
    held.pop_front();
  }
}

void HeldRequests::release(std::string_view webviewLabel) {
  if (auto it = table_->held.find(webviewLabel); it != table_->held.end()) table_->held.erase(it);
}

}  // namespace trellune
