// Hands desktop notifications to the notification service on the session
// bus, one new bus connection and one `Notify` call each. Everything runs
// as asynchronous GDBus calls on one main context (the shell's: the main
// thread), so a delivery that waits holds no thread; replies and failures are dropped without a word.
//
// Bounds: at most `maxInFlight` deliveries talk to the bus at once; later
// ones wait in arrival order, at most `maxWaiting` of them, and a
// notification that finds the waiting line full is dropped. Each delivery
// (connection set-up, authentication, `Notify` and its reply) ends after
// `timeout` at the latest, which frees its place for the next one.
//
// A notification whose body is plain text (`plainBody`, the shell's own
// notices) is escaped when the service reads bodies as markup. The first one
// asks the service (GetCapabilities, on its delivery's connection before its
// `Notify` and within the same time limit); those that come meanwhile wait for
// that answer, which holds from then on. Without an answer the body goes
// unchanged, and the next such notification asks again.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "notify/desktop_notification.hpp"

namespace trellune {

struct DeliveryLimits {
  std::size_t maxInFlight = 32;
  std::size_t maxWaiting = 1024;
  std::chrono::milliseconds timeout{25000};
};

class NotifySender {
 public:
  // Resolved at the start of every delivery.
  using AddressSource = std::function<Result<std::string>()>;

  // The exchanges run on `context` (null: the global default context),
  // which some thread must iterate.
  NotifySender(GMainContext* context, DeliveryLimits limits, AddressSource address);
  ~NotifySender();
  NotifySender(const NotifySender&) = delete;
  NotifySender& operator=(const NotifySender&) = delete;

  // Starts one delivery; called on the thread that iterates the context
  // (work elsewhere comes back with main_thread::post first). Returns at
  // once, never fails. Deliveries still running when the sender goes are
  // finished (or abandoned at exit) on their own.
  void deliver(DesktopNotification notification);

  // Read on the context's thread: deliveries talking to the bus, and
  // notifications waiting for a place.
  std::size_t inFlight() const;
  std::size_t waiting() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace trellune
