// The sender against a real private bus daemon and a notification service
// on it: the call's eight arguments, the bound on deliveries in flight, the
// waiting line and its drop, the time limit, and silent failures.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "notify/notify_sender_gio.hpp"

namespace trellune {
namespace {

using namespace std::chrono_literals;

// GDBus checks each incoming call against this description, so a Notify whose argument types
// differ from s, u, s, s, s, as, a{sv}, i gets an error reply and does not reach calls_.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  </interface>
</node>)";

// A private bus daemon with an optional notification service that records
// each call and either answers or keeps the caller waiting; it answers
// GetCapabilities with `capabilities_`.
class SenderTest : public ::testing::Test {
 protected:
  // The private context becomes the thread's default before anything connects, because GDBus
  // dispatches the service's method calls in the context that was the default when the object was
  // registered. The sender gets the same context, so spinUntil drives both sides.
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
  }

  void TearDown() override {
    // An invocation left unanswered still belongs to the handler that received it, so its
    // reference is dropped here.
    for (auto* invocation : held_) g_object_unref(invocation);
    if (service_ != nullptr) {
      g_dbus_connection_close_sync(service_, nullptr, nullptr);
      g_object_unref(service_);
    }
    // Let the sender's last steps finish before the bus goes.
    spinFor(50ms);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  void startService(bool answers) {
    answers_ = answers;
    service_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(service_, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // The lambda captures nothing, as a C function pointer requires; the fixture comes back
    // through the user data given at registration.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer self) {
          auto* test = static_cast<SenderTest*>(self);
          if (std::string_view(g_dbus_method_invocation_get_method_name(invocation)) == "GetCapabilities") {
            ++test->asked_;
            GVariantBuilder names;
            g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
            for (const auto& name : test->capabilities_) g_variant_builder_add(&names, "s", name.c_str());
            // g_variant_new consumes the builder here, so names needs no clearing.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
            return;
          }
          // Printing without type annotations gives 0 rather than uint32 0, which is the form the
          // expected strings below are written in.
          test->calls_.emplace_back(GCharPtr(g_variant_print(parameters, FALSE)).get());
          if (test->answers_) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7U));
          } else {
            // With no reply, the exchange stays open until the sender's own time limit ends it.
            test->held_.push_back(invocation);
          }
        },
        nullptr,
        nullptr,
        {}};
    ASSERT_NE(g_dbus_connection_register_object(service_, "/org/freedesktop/Notifications", node->interfaces[0],
                                                &vtable, this, nullptr, nullptr),
              0U);
    g_dbus_node_info_unref(node);
    // The name is requested after the object is registered, so a call addressed to the name finds
    // the handler in place.
    GVariant* owned =
        g_dbus_connection_call_sync(service_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4U), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);
  }

  NotifySender sender(DeliveryLimits limits, std::string address = {}) {
    if (address.empty()) address = address_;
    // The lambda keeps its own copy of the address, since it can run after this function has
    // returned.
    return NotifySender(context_, limits, [address] { return Result<std::string>(address); });
  }

  // Iterates the context until `done` holds or `limit` passes.
  bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // A non-blocking iteration lets the limit be checked even when no event comes; the
      // one-millisecond sleep keeps the wait from using a whole core.
      g_main_context_iteration(context_, FALSE);
      g_usleep(1000);
    }
    return true;
  }
  // Keeps dispatching for the full span, so that an event that ought not to happen has the chance
  // to show.
  void spinFor(std::chrono::milliseconds span) {
    spinUntil([] { return false; }, span);
  }

  static DesktopNotification sample(const std::string& summary) {
    DesktopNotification n;
    n.appName = "trellune";
    n.appIcon = "trellune";
    n.summary = summary;
    n.body = "All green";
    return n;
  }

  GMainContext* context_ = nullptr;
  GTestDBus* bus_ = nullptr;
  std::string address_;
  GDBusConnection* service_ = nullptr;
  bool answers_ = true;
  // One printed argument tuple for each Notify, in order of arrival; GetCapabilities calls are
  // counted in asked_ instead.
  std::vector<std::string> calls_;
  std::vector<GDBusMethodInvocation*> held_;
  // Read at each GetCapabilities call, so a test can change it while the service runs.
  std::vector<std::string> capabilities_{"body"};
  int asked_ = 0;
};

TEST_F(SenderTest, SendsTheEightArgumentsOverANewConnection) {
  startService(true);
  auto s = sender({});
  auto n = sample("Build done");
  n.hints.emplace_back("sound-name", "bell");
  s.deliver(n);
  // The service records the call before the sender sees the reply, so the wait also needs inFlight
  // to fall back to zero.
  ASSERT_TRUE(spinUntil([&] { return calls_.size() == 1 && s.inFlight() == 0; })) << "no Notify arrived";
  // The 0 replaces no earlier notification, the empty list means no actions, and -1 leaves the
  // display time to the service.
  EXPECT_EQ(calls_[0], "('trellune', 0, 'trellune', 'Build done', 'All green', [], {'sound-name': <'bell'>}, -1)");
}

// The shell's own notices carry plain text: a service that reads markup
// gets it escaped, asked once for all of them; a page's body goes as it is.
TEST_F(SenderTest, PlainBodiesFollowTheCapabilitiesAskedOnce) {
  struct Case {
    std::vector<std::string> capabilities;
    const char* notice;  // the body the service gets for "Q&A <1>.txt"
  };
  const Case cases[] = {
      {{"body", "body-markup"}, "'Q&amp;A &lt;1&gt;.txt'"},
      {{"body"}, "'Q&A <1>.txt'"},
  };
  for (const auto& c : cases) {
    calls_.clear();
    asked_ = 0;
    capabilities_ = c.capabilities;
    // The service keeps its name through both rounds, while each round's new sender has no answer
    // remembered and must ask again.
    if (service_ == nullptr) startService(true);
    auto s = sender({});
    for (const char* body : {"Q&A <1>.txt", "Q&A <1>.txt", "<b>a page's</b>"}) {
      auto n = sample("s");
      n.body = body;
      n.plainBody = std::string_view(body) != "<b>a page's</b>";
      s.deliver(n);
    }
    ASSERT_TRUE(spinUntil([&] { return calls_.size() == 3 && s.inFlight() == 0; })) << "three Notify calls";
    EXPECT_EQ(asked_, 1) << "the capabilities are asked once";
    auto got = [&](std::string_view body) {
      return std::count_if(calls_.begin(), calls_.end(),
                           [&](const std::string& call) { return call.find(body) != std::string::npos; });
    };
    EXPECT_EQ(got(c.notice), 2) << testing::PrintToString(calls_);
    // GVariant prints a text that holds an apostrophe in double quotes, hence the different
    // quoting from the notices above.
    EXPECT_EQ(got(R"("<b>a page's</b>")"), 1) << testing::PrintToString(calls_);

    s.deliver([] {
      auto n = sample("later");
      n.body = "&";
      n.plainBody = true;
      return n;
    }());
    ASSERT_TRUE(spinUntil([&] { return calls_.size() == 4 && s.inFlight() == 0; }));
    EXPECT_EQ(asked_, 1) << "the answer holds for later notices";
  }
}

TEST_F(SenderTest, BoundsDeliveriesInFlightQueuesSomeAndDropsTheRest) {
  startService(false);
  // With these limits n0 and n1 go out, n2 takes the single waiting place and n3 finds it full.
  auto s = sender({.maxInFlight = 2, .maxWaiting = 1, .timeout = 600ms});
  for (int i = 0; i < 4; ++i) s.deliver(sample("n" + std::to_string(i)));
  ASSERT_TRUE(spinUntil([&] { return calls_.size() == 2; })) << "the first two must reach the service";
  // 150 ms stays well below the 600 ms limit, so neither exchange should have timed out when the
  // counts are checked.
  spinFor(150ms);
  EXPECT_EQ(calls_.size(), 2U) << "no more than two may be in flight";
  EXPECT_EQ(s.inFlight(), 2U);
  EXPECT_EQ(s.waiting(), 1U) << "one waits, the fourth is dropped";
  // The time limit ends the two silent exchanges; the waiting one goes next.
  ASSERT_TRUE(spinUntil([&] { return calls_.size() == 3; }, 3000ms)) << "the waiting notification never went";
  EXPECT_NE(calls_[2].find("'n2'"), std::string::npos) << calls_[2];
  ASSERT_TRUE(spinUntil([&] { return s.inFlight() == 0; }, 3000ms)) << "the last exchange never timed out";
  // Still three after everything has ended: n3 was dropped, not delayed.
  EXPECT_EQ(calls_.size(), 3U);
  EXPECT_EQ(s.waiting(), 0U);
}

TEST_F(SenderTest, FailuresEndTheDeliveryQuietly) {
  // No service owns the name: the bus answers with an error at once.
  auto s = sender({.maxInFlight = 1, .maxWaiting = 10, .timeout = 20000ms});
  // With one delivery allowed at a time, the other two have to wait, so each error must free the
  // place for the next.
  for (int i = 0; i < 3; ++i) s.deliver(sample("x"));
  EXPECT_TRUE(spinUntil([&] { return s.inFlight() == 0 && s.waiting() == 0; }, 3000ms))
      << "an error reply must end the delivery well before its time limit";

  // No bus at the address, and no usable address at all.
  auto nowhere = sender({}, "unix:path=/nonexistent/bus");
  nowhere.deliver(sample("x"));
  EXPECT_TRUE(spinUntil([&] { return nowhere.inFlight() == 0; }, 3000ms));
  // Built directly because the sender helper wraps its address in a successful result, while this
  // case needs the address lookup itself to fail.
  NotifySender unusable(context_, {}, [] { return Result<std::string>(Error{"unusable"}); });
  unusable.deliver(sample("x"));
  EXPECT_TRUE(spinUntil([&] { return unusable.inFlight() == 0; }, 1000ms));
}

}  // namespace
}  // namespace trellune
