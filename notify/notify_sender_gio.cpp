#include "notify/notify_sender_gio.hpp"

#include <gio/gio.h>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"

namespace trellune {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kMethod = "Notify";
constexpr const char* kCapabilitiesMethod = "GetCapabilities";

using SourcePtr = GSourcePtr;
using ErrorPtr = GErrorPtr;
using VariantPtr = GVariantPtr;

// The asynchronous calls started in its scope report back on `context`.
class ThreadDefault {
 public:
  // GDBus notes the thread-default context when a call starts and reports there. Pushes and pops
  // must nest on one thread, which the scope ensures.
  explicit ThreadDefault(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
  ~ThreadDefault() { g_main_context_pop_thread_default(context_); }
  ThreadDefault(const ThreadDefault&) = delete;
  ThreadDefault& operator=(const ThreadDefault&) = delete;

 private:
  GMainContext* context_;
};

// D-Bus strings must be UTF-8; the page's texts are, but nothing here
// relies on it.
std::string utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  // Replaces what is invalid with U+FFFD, so damaged text still goes out.
  std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                  &g_free);
  return valid.get();
}

// The eight arguments, signature (susssasa{sv}i); floating.
GVariant* notifyArguments(const DesktopNotification& n) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& action : n.actions) g_variant_builder_add(&actions, "s", utf8(action).c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : n.hints)
    g_variant_builder_add(&hints, "{sv}", utf8(name).c_str(), g_variant_new_string(utf8(value).c_str()));
  // The `@` items take the finished builders as they are. The temporaries from utf8 live until the
  // end of this statement, and g_variant_new copies the strings.
  return g_variant_new("(susss@as@a{sv}i)", utf8(n.appName).c_str(), n.replacesId, utf8(n.appIcon).c_str(),
                       utf8(n.summary).c_str(), utf8(n.body).c_str(), g_variant_builder_end(&actions),
                       g_variant_builder_end(&hints), n.expireTimeout);
}

}  // namespace

struct NotifySender::State : std::enable_shared_from_this<NotifySender::State> {
  GMainContext* context;
  DeliveryLimits limits;
  AddressSource address;
  std::size_t inFlight = 0;
  std::deque<DesktopNotification> waiting;
  // Whether the service reads bodies as markup, once it has said so. The
  // first plain-text body asks; those that come meanwhile wait for the answer.
  std::optional<bool> readsMarkup;
  bool asking = false;
  std::deque<DesktopNotification> awaitingAnswer;

  State(GMainContext* c, DeliveryLimits l, AddressSource a)
      : context(c != nullptr ? g_main_context_ref(c) : g_main_context_ref(g_main_context_default())),
        limits(l),
        address(std::move(a)) {}
  ~State() { g_main_context_unref(context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // On the context's thread.
  void accept(DesktopNotification notification) {
    // With the default limits and none ended yet, the 33rd notification waits behind 32 running
    // ones, and the 1057th finds 1024 waiting and is dropped.
    if (inFlight < limits.maxInFlight) {
      start(std::move(notification));
    } else if (waiting.size() < limits.maxWaiting) {
      waiting.push_back(std::move(notification));
    }
    // Otherwise the line is full and this notification is dropped.
  }

  void start(DesktopNotification notification);

  // The capabilities asked at the start of a delivery came (`capabilities`),
  // or the delivery ended without them (null): the notices that waited go
  // on, escaped as the answer says, or unchanged when none came (the next
  // notice then asks again).
  void asked(const std::vector<std::string>* capabilities) {
    asking = false;
    if (capabilities != nullptr) readsMarkup = readsBodyMarkup(*capabilities);
    std::deque<DesktopNotification> released = std::exchange(awaitingAnswer, {});
    for (auto& notification : released) {
      if (!readsMarkup) notification.plainBody = false;
      accept(std::move(notification));
    }
  }

  void finished() {
    --inFlight;
    if (!waiting.empty() && inFlight < limits.maxInFlight) {
      // Taken off the queue before starting, since a delivery without an address ends inside
      // `start` and comes back here.
      DesktopNotification next = std::move(waiting.front());
      waiting.pop_front();
      start(std::move(next));
    }
  }
};

namespace {

// One exchange with the bus. Owned by whichever asynchronous step is
// pending; the deadline timer only cancels that step.
struct Delivery {
  std::shared_ptr<NotifySender::State> state;
  DesktopNotification notification;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  SourcePtr deadline;
  GObjectPtr<GDBusConnection> connection;
  gint64 endsAt = 0;  // monotonic, microseconds
  bool asks = false;  // asks the service's capabilities before Notify

  ~Delivery() {
    if (asks) state->asked(nullptr);
    deadline.reset();
    if (connection) g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
    connection.reset();
    state->finished();
  }

  int remainingMs() const {
    // One budget covers both steps: if connecting took 3000 of 25000 ms, the call gets 22000. The
    // floor of 1 keeps a spent budget from becoming -1, which GDBus reads as its default timeout.
    const gint64 left = (endsAt - g_get_monotonic_time()) / 1000;
    return left > 1 ? static_cast<int>(left) : 1;
  }
};

// The delivery ends with this call.
void notifyAnswered(std::unique_ptr<Delivery> /*delivery*/, GObject* source, GAsyncResult* result) {
  GError* raw = nullptr;
  // The assigned id, or the error: neither is used.
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorPtr error(raw);
}

void sendNotify(std::unique_ptr<Delivery> delivery) {
  ThreadDefault scope(delivery->state->context);
  GDBusConnection* connection = delivery->connection.get();
  GCancellable* cancellable = delivery->cancellable.get();
  const int timeout = delivery->remainingMs();
  GVariant* arguments = notifyArguments(delivery->notification);
  const AsyncReady answered =
      asyncReady(std::move(delivery), [](std::unique_ptr<Delivery> d, GObject* source, GAsyncResult* res) {
        notifyAnswered(std::move(d), source, res);
      });
  g_dbus_connection_call(connection, kService, kObjectPath, kInterface, kMethod, arguments, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, timeout, cancellable, answered.ready, answered.data);
}

// The capabilities' answer, within the same time limit: the body is
// escaped as it says, and Notify follows on the same connection.
void capabilitiesAnswered(std::unique_ptr<Delivery> delivery, GObject* source, GAsyncResult* result) {
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorPtr error(raw);
  if (g_cancellable_is_cancelled(delivery->cancellable.get())) return;
  if (reply) {
    std::vector<std::string> capabilities;
    GVariantIter* names = nullptr;
    g_variant_get(reply.get(), "(as)", &names);
    const gchar* name = nullptr;
    while (g_variant_iter_loop(names, "&s", &name)) capabilities.emplace_back(name);
    g_variant_iter_free(names);
    delivery->asks = false;
    delivery->state->asked(&capabilities);
  } else {
    // An error reply: the body goes unchanged, and the next notice asks again.
    delivery->asks = false;
    delivery->state->asked(nullptr);
  }
  DesktopNotification& notification = delivery->notification;
  notification.body = serviceBody(notification.body, delivery->state->readsMarkup.value_or(false));
  notification.plainBody = false;
  sendNotify(std::move(delivery));
}

void connected(std::unique_ptr<Delivery> delivery, GObject* /*source*/, GAsyncResult* result) {
  GError* raw = nullptr;
  delivery->connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, &raw));
  ErrorPtr error(raw);
  if (!delivery->connection || g_cancellable_is_cancelled(delivery->cancellable.get())) return;
  if (!delivery->asks) return sendNotify(std::move(delivery));

  ThreadDefault scope(delivery->state->context);
  GDBusConnection* connection = delivery->connection.get();
  GCancellable* cancellable = delivery->cancellable.get();
  const int timeout = delivery->remainingMs();
  const AsyncReady answered =
      asyncReady(std::move(delivery), [](std::unique_ptr<Delivery> d, GObject* source, GAsyncResult* res) {
        capabilitiesAnswered(std::move(d), source, res);
      });
  g_dbus_connection_call(connection, kService, kObjectPath, kInterface, kCapabilitiesMethod, nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout, cancellable, answered.ready,
                         answered.data);
}

}  // namespace

void NotifySender::State::start(DesktopNotification notification) {
  bool asks = false;
  if (notification.plainBody && readsMarkup) {
    notification.body = serviceBody(notification.body, *readsMarkup);
    notification.plainBody = false;
  } else if (notification.plainBody && asking) {
    if (awaitingAnswer.size() < limits.maxWaiting) awaitingAnswer.push_back(std::move(notification));
    return;
  } else if (notification.plainBody) {
    asking = asks = true;
  }
  ++inFlight;
  auto delivery = std::make_unique<Delivery>();
  delivery->state = shared_from_this();
  delivery->notification = std::move(notification);
  delivery->asks = asks;
  delivery->endsAt = g_get_monotonic_time() + std::chrono::microseconds(limits.timeout).count();

  auto resolved = address();
  if (!resolved) return;  // the delivery ends here, silently

  delivery->deadline.reset(g_timeout_source_new(static_cast<guint>(limits.timeout.count())));
  setSourceCallback(delivery->deadline.get(), delivery->cancellable.get(), [](GCancellable& cancellable) -> gboolean {
    g_cancellable_cancel(&cancellable);
    return G_SOURCE_REMOVE;
  });
  g_source_attach(delivery->deadline.get(), context);

  ThreadDefault scope(context);
  GCancellable* cancellable = delivery->cancellable.get();
  const AsyncReady ready = asyncReady(
      std::move(delivery),
      [](std::unique_ptr<Delivery> d, GObject* source, GAsyncResult* res) { connected(std::move(d), source, res); });
  g_dbus_connection_new_for_address(resolved->c_str(),
                                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, cancellable, ready.ready, ready.data);
}

NotifySender::NotifySender(GMainContext* context, DeliveryLimits limits, AddressSource address)
    : state_(std::make_shared<State>(context, limits, std::move(address))) {}

// Drops one reference to the State; running deliveries hold theirs, and the queue drains through
// them.
NotifySender::~NotifySender() = default;

void NotifySender::deliver(DesktopNotification notification) { state_->accept(std::move(notification)); }

std::size_t NotifySender::inFlight() const { return state_->inFlight; }

std::size_t NotifySender::waiting() const { return state_->waiting.size(); }

}  // namespace trellune
