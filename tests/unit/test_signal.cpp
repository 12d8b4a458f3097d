// The typed callback adapter on plain GObject signals and sources: a
// handler reaches its receiver with the signal's arguments, a connection
// owned by its receiver ends with it, and an owned receiver is deleted with
// the handler or source that holds it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"

using namespace trellune;

namespace {

struct Counter {
  int calls = 0;
  std::string property;
};

struct Tracked {
  explicit Tracked(bool* gone) : gone(gone) {}
  ~Tracked() { *gone = true; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  bool* gone;
  int calls = 0;
};

// A receiver that owns its connection, as a window part owns its handlers.
struct Watcher {
  explicit Watcher(GCancellable* cancellable, int* calls)
      : calls(calls),
        connection(cancellable,
                   connectSignal(cancellable, "cancelled", this, [](Watcher& w, GCancellable*) { ++*w.calls; })) {}
  int* calls;
  SignalConnection connection;
};

void iterate(GMainContext* context) {
  while (g_main_context_iteration(context, FALSE)) {
  }
}

}  // namespace

TEST(Signal, HandlerGetsItsReceiverAndTheSignalArguments) {
  auto object = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("act", nullptr));
  Counter counter;
  const gulong id = connectSignal(object.get(), "notify", &counter, [](Counter& c, GObject*, GParamSpec* param) {
    ++c.calls;
    c.property = g_param_spec_get_name(param);
  });
  g_simple_action_set_enabled(object.get(), FALSE);
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(counter.property, "enabled");

  g_signal_handler_disconnect(object.get(), id);
  g_simple_action_set_enabled(object.get(), TRUE);
  EXPECT_EQ(counter.calls, 1) << "no call after the handler is disconnected";
}

TEST(Signal, ConnectionEndsWithItsReceiverAndOutlivesTheInstance) {
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  int calls = 0;
  {
    Watcher watcher(cancellable.get(), &calls);
    EXPECT_EQ(
        g_signal_has_handler_pending(cancellable.get(), g_signal_lookup("cancelled", G_TYPE_CANCELLABLE), 0, FALSE),
        TRUE);
  }
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(calls, 0) << "the receiver went, and its handler with it";

  // The instance going first leaves the connection nothing to do.
  auto other = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  auto watcher = std::make_unique<Watcher>(other.get(), &calls);
  g_cancellable_cancel(other.get());
  EXPECT_EQ(calls, 1);
  other.reset();
  watcher.reset();
}

TEST(Signal, OwnedReceiverIsDeletedWithItsHandler) {
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  bool gone = false;
  auto tracked = std::make_unique<Tracked>(&gone);
  Tracked* seen = tracked.get();
  const gulong id = connectSignalOwning(cancellable.get(), "cancelled", std::move(tracked),
                                        [](Tracked& t, GCancellable*) { ++t.calls; });
  g_cancellable_cancel(cancellable.get());
  EXPECT_EQ(seen->calls, 1);
  EXPECT_FALSE(gone);
  g_signal_handler_disconnect(cancellable.get(), id);
  EXPECT_TRUE(gone);
}

TEST(Signal, TimeoutAndIdleRunOnTheirContextUntilTheyStop) {
  // The sources attach to the default context, which the test runs by hand.
  GMainContext* main = g_main_context_default();

  Counter counter;
  const guint idle = addIdle(&counter, [](Counter& c) -> gboolean {
    ++c.calls;
    return c.calls < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  });
  EXPECT_NE(idle, 0U);
  iterate(main);
  EXPECT_EQ(counter.calls, 3) << "an idle runs until it returns G_SOURCE_REMOVE";

  Counter ticks;
  const guint timer = addTimeout(1, &ticks, [](Counter& c) -> gboolean {
    ++c.calls;
    return G_SOURCE_CONTINUE;
  });
  while (ticks.calls < 2) g_main_context_iteration(main, TRUE);
  g_source_remove(timer);
  const int before = ticks.calls;
  g_usleep(5000);
  iterate(main);
  EXPECT_EQ(ticks.calls, before) << "no call after the source is removed";

  bool gone = false;
  addIdleOwning(std::make_unique<Tracked>(&gone), [](Tracked& t) -> gboolean {
    ++t.calls;
    return G_SOURCE_REMOVE;
  });
  EXPECT_FALSE(gone);
  iterate(main);
  EXPECT_TRUE(gone) << "an owning idle deletes its receiver when it ends";
}

TEST(Signal, AsyncCompletionGetsItsStateBack) {
  bool gone = false;
  auto ready =
      asyncReady(std::make_unique<Tracked>(&gone), [](std::unique_ptr<Tracked> t, GObject*, GAsyncResult* result) {
        EXPECT_TRUE(g_task_propagate_boolean(G_TASK(result), nullptr));
        EXPECT_FALSE(*t->gone) << "the completion gets the state alive";
      });
  GTask* task = g_task_new(nullptr, nullptr, ready.ready, ready.data);
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
  while (!gone) g_main_context_iteration(g_main_context_default(), TRUE);
  EXPECT_TRUE(gone) << "the completion owns the state and lets it go";
}

// A toggle reference tells its receiver when it becomes the last reference
// and when another is taken again; removed, it tells nothing more.
struct Toggles {
  std::vector<bool> lastRef;
  static void toggled(Toggles& t, GObject*, gboolean isLastRef) { t.lastRef.push_back(isLastRef != FALSE); }
};

TEST(Signal, ToggleReferenceReachesItsReceiver) {
  Toggles toggles;
  GObject* object = G_OBJECT(g_cancellable_new());
  addToggleRef<&Toggles::toggled>(object, &toggles);
  g_object_unref(object);  // the toggle reference is the last one
  g_object_ref(object);
  g_object_unref(object);
  EXPECT_EQ(toggles.lastRef, (std::vector<bool>{true, false, true}));
  g_object_ref(object);  // tells `false` once more
  removeToggleRef<&Toggles::toggled>(object, &toggles);
  g_object_ref(object);
  g_object_unref(object);
  g_object_unref(object);
  EXPECT_EQ(toggles.lastRef.size(), 4U) << "a removed toggle reference tells nothing";
}
