// The typed callback adapter on plain GObject signals and sources: a
// handler reaches its receiver with the signal's arguments; a connection, a
// source handle and a weak pointer are owned values that end what they hold
// when they go, whether the instance is still alive, disposed or finalized;
// an owned receiver is deleted exactly once, with what holds it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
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
  explicit Tracked(int* deleted) : deleted(deleted) {}
  ~Tracked() { ++*deleted; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  int* deleted;
  int calls = 0;
};

void iterate() {
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
}

// Counts GLib's complaints (warnings and criticals, such as a handler id or
// a source id that is not found) while alive.
class GLibComplaints {
 public:
  GLibComplaints() {
    for (const char* domain : kDomains) {
      const auto count = bindCallback(this, [](GLibComplaints& c, const gchar*, GLogLevelFlags, const gchar* message) {
        c.messages.emplace_back(message);
      });
      ids_.push_back(g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                                       count.function, count.data));
    }
  }
  ~GLibComplaints() {
    for (std::size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  GLibComplaints(const GLibComplaints&) = delete;
  GLibComplaints& operator=(const GLibComplaints&) = delete;
  std::vector<std::string> messages;

 private:
  static constexpr const char* kDomains[] = {"GLib", "GLib-GObject"};
  std::vector<guint> ids_;
};

// A cancellable whose "cancelled" the tests emit; whether it still exists.
struct Instance {
  GCancellable* cancellable = g_cancellable_new();
  WeakPtr<GCancellable> alive{cancellable};
  void emit() const { g_cancellable_cancel(cancellable); }
};

}  // namespace

TEST(Signal, HandlerGetsItsReceiverAndTheSignalArguments) {
  auto object = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("act", nullptr));
  Counter counter;
  SignalConnection connection =
      connectSignal(object.get(), "notify", &counter, [](Counter& c, GObject*, GParamSpec* param) {
        ++c.calls;
        c.property = g_param_spec_get_name(param);
      });
  g_simple_action_set_enabled(object.get(), FALSE);
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(counter.property, "enabled");
  EXPECT_TRUE(connection.connected());

  connection.disconnect();
  EXPECT_FALSE(connection.connected());
  g_simple_action_set_enabled(object.get(), TRUE);
  EXPECT_EQ(counter.calls, 1) << "no call after the handler is disconnected";
}

// Each row ends a connection and its instance in one order; the handler
// runs only while both live, the connection never keeps the instance alive,
// and nothing makes GLib complain.
TEST(Signal, ConnectionEndsWithItsOwnerWhateverWentFirst) {
  struct Case {
    const char* name;
    // Ends the connection and the instance; says whether the handler may
    // still be connected to a live instance.
    std::function<void(Instance&, SignalConnection&)> end;
  };
  const Case cases[] = {
      {"dropped, then the instance finalized",
       [](Instance& i, SignalConnection& c) {
         c = SignalConnection{};
         i.emit();
         g_object_unref(i.cancellable);
       }},
      {"the instance finalized, then dropped",
       [](Instance& i, SignalConnection& c) {
         g_object_unref(i.cancellable);
         c = SignalConnection{};
       }},
      {"the instance disposed but alive, then dropped",
       [](Instance& i, SignalConnection& c) {
         g_object_run_dispose(G_OBJECT(i.cancellable));
         c.disconnect();
         g_object_unref(i.cancellable);
       }},
      {"moved away, the moved-from dropped, then the moved-to",
       [](Instance& i, SignalConnection& c) {
         SignalConnection moved = std::move(c);
         c.disconnect();  // NOLINT(bugprone-use-after-move): the moved-from holds nothing
         EXPECT_TRUE(moved.connected());
         moved = SignalConnection{};
         i.emit();
         g_object_unref(i.cancellable);
       }},
      {"assigned over by another",
       [](Instance& i, SignalConnection& c) {
         Counter other;
         c = connectSignal(i.cancellable, "cancelled", &other, [](Counter& o, GCancellable*) { ++o.calls; });
         i.emit();
         EXPECT_EQ(other.calls, 1);
         c.disconnect();
         g_object_unref(i.cancellable);
       }},
  };
  for (const auto& row : cases) {
    GLibComplaints complaints;
    Instance instance;
    Counter counter;
    SignalConnection connection =
        connectSignal(instance.cancellable, "cancelled", &counter, [](Counter& c, GCancellable*) { ++c.calls; });
    row.end(instance, connection);
    EXPECT_EQ(counter.calls, 0) << row.name << ": the handler ran after its connection went";
    EXPECT_FALSE(instance.alive) << row.name << ": the connection kept the instance alive";
    EXPECT_FALSE(connection.connected()) << row.name;
    EXPECT_EQ(complaints.messages, std::vector<std::string>{}) << row.name;
  }
}

// A receiver freed inside one of its handlers (as a window's record is in
// the window's "destroy") takes its other handlers with it: none of them
// runs on it afterwards, in the same emission or a later one.
TEST(Signal, ReceiverFreedInItsOwnHandlerLeavesNoHandlerBehind) {
  struct Record {
    std::unique_ptr<Record>* owner;
    int* laterCalls;
    SignalConnections connections;
  };
  auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("act", nullptr));
  int laterCalls = 0;
  auto record = std::make_unique<Record>();
  record->owner = &record;
  record->laterCalls = &laterCalls;
  record->connections += connectSignal(action.get(), "activate", record.get(),
                                       [](Record& r, GSimpleAction*, GVariant*) { r.owner->reset(); });
  record->connections += connectSignal(action.get(), "activate", record.get(),
                                       [](Record& r, GSimpleAction*, GVariant*) { ++*r.laterCalls; });
  record->connections +=
      connectSignal(action.get(), "notify", record.get(), [](Record& r, GObject*, GParamSpec*) { ++*r.laterCalls; });
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(record, nullptr);
  g_simple_action_set_enabled(action.get(), FALSE);
  EXPECT_EQ(laterCalls, 0) << "a handler ran on a freed receiver";
}

// An owned receiver goes exactly once: with its connection, or with the
// instance for a handler that lives as long as the instance.
TEST(Signal, OwnedReceiverIsDeletedOnceWithWhatHoldsIt) {
  Instance instance;
  int deleted = 0;
  auto tracked = std::make_unique<Tracked>(&deleted);
  Tracked* seen = tracked.get();
  SignalConnection connection = connectSignalOwning(instance.cancellable, "cancelled", std::move(tracked),
                                                    [](Tracked& t, GCancellable*) { ++t.calls; });
  instance.emit();
  EXPECT_EQ(seen->calls, 1);
  EXPECT_EQ(deleted, 0);
  SignalConnection moved = std::move(connection);
  connection = SignalConnection{};
  EXPECT_EQ(deleted, 0) << "the moved-from connection owns nothing";
  moved.disconnect();
  EXPECT_EQ(deleted, 1);

  connectSignalForLife(instance.cancellable, "cancelled", std::make_unique<Tracked>(&deleted),
                       [](Tracked& t, GCancellable*) { ++t.calls; });
  EXPECT_EQ(deleted, 1);
  g_object_unref(instance.cancellable);
  EXPECT_EQ(deleted, 2) << "the instance lets its own handler's receiver go";
  EXPECT_FALSE(instance.alive);
}

// Each row ends a source handle at one point of its source's life; the
// callback runs only while the handle lives, and never after it ended by
// itself, and GLib never hears of a source that is not there.
TEST(Signal, SourceHandleRemovesItsSourceOnce) {
  struct Case {
    const char* name;
    int runs;  // before the handle went
    std::function<void(SourceHandle&, Counter&)> end;
  };
  const Case cases[] = {
      {"dropped before it ran", 0, [](SourceHandle& h, Counter&) { h = SourceHandle{}; }},
      {"ran once and ended by itself, then dropped", 1,
       [](SourceHandle& h, Counter&) {
         iterate();
         EXPECT_FALSE(h.pending()) << "a one-shot source has ended";
         h.remove();
       }},
      {"moved away before it ran, the moved-from dropped, then the moved-to", 0,
       [](SourceHandle& h, Counter&) {
         SourceHandle moved = std::move(h);
         EXPECT_FALSE(h.pending());  // NOLINT(bugprone-use-after-move): what a moved-from handle says
         h.remove();
         EXPECT_TRUE(moved.pending());
         moved.remove();
       }},
      {"assigned over by another, which runs", 0,
       [](SourceHandle& h, Counter&) {
         Counter other;
         h = addIdle(&other, [](Counter& o) -> gboolean {
           ++o.calls;
           return G_SOURCE_REMOVE;
         });
         iterate();
         EXPECT_EQ(other.calls, 1);
       }},
  };
  for (const auto& row : cases) {
    GLibComplaints complaints;
    Counter counter;
    SourceHandle handle = addIdle(&counter, [](Counter& c) -> gboolean {
      ++c.calls;
      return G_SOURCE_REMOVE;
    });
    EXPECT_TRUE(handle.pending()) << row.name;
    row.end(handle, counter);
    handle = SourceHandle{};
    iterate();
    EXPECT_EQ(counter.calls, row.runs) << row.name;
    EXPECT_EQ(complaints.messages, std::vector<std::string>{}) << row.name;
  }
}

TEST(Signal, TimeoutRunsUntilItStopsOrItsHandleGoes) {
  Counter counter;
  SourceHandle idle = addIdle(&counter, [](Counter& c) -> gboolean {
    ++c.calls;
    return c.calls < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  });
  iterate();
  EXPECT_EQ(counter.calls, 3) << "an idle runs until it returns G_SOURCE_REMOVE";

  Counter ticks;
  SourceHandle timer = addTimeout(1, &ticks, [](Counter& c) -> gboolean {
    ++c.calls;
    return G_SOURCE_CONTINUE;
  });
  while (ticks.calls < 2) g_main_context_iteration(g_main_context_default(), TRUE);
  EXPECT_TRUE(timer.pending());
  timer.remove();
  const int before = ticks.calls;
  // A second timeout of the same period fires after the first would have.
  Counter later;
  SourceHandle barrier = addTimeout(1, &later, [](Counter& c) -> gboolean {
    ++c.calls;
    return G_SOURCE_REMOVE;
  });
  while (later.calls == 0) g_main_context_iteration(g_main_context_default(), TRUE);
  EXPECT_EQ(ticks.calls, before) << "no call after the handle went";
}

TEST(Signal, OneShotIdleOwnsItsReceiver) {
  int deleted = 0;
  runOnceWhenIdle(std::make_unique<Tracked>(&deleted), [](Tracked& t) { EXPECT_EQ(*t.deleted, 0); });
  EXPECT_EQ(deleted, 0);
  iterate();
  EXPECT_EQ(deleted, 1) << "the idle ran once and let its receiver go";
}

// A weak pointer follows its object through moves and clears when the
// object is disposed or finalized; a weak notification runs only while its
// handle lives, and may end its own handle.
TEST(Signal, WeakPointerAndWeakNotifyFollowTheObject) {
  GObject* object = G_OBJECT(g_cancellable_new());
  WeakPtr<GObject> first(object);
  WeakPtr<GObject> moved = std::move(first);
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from pointer is empty
  EXPECT_EQ(moved.get(), object);
  {
    WeakPtr<GObject> gone(object);  // removes itself before the object goes
  }
  g_object_run_dispose(object);
  EXPECT_FALSE(moved) << "cleared when the object is disposed";
  g_object_unref(object);

  struct Notified {
    int calls = 0;
    WeakNotify handle;
  };
  Notified dropped;
  Notified kept;
  Notified selfEnding;
  GObject* watched = G_OBJECT(g_cancellable_new());
  dropped.handle = addWeakRef(watched, &dropped, [](Notified& n, GObject*) { ++n.calls; });
  kept.handle = addWeakRef(watched, &kept, [](Notified& n, GObject*) { ++n.calls; });
  selfEnding.handle = addWeakRef(watched, &selfEnding, [](Notified& n, GObject*) {
    ++n.calls;
    n.handle = WeakNotify{};
  });
  WeakNotify keptMoved = std::move(kept.handle);
  dropped.handle = WeakNotify{};
  g_object_unref(watched);
  EXPECT_EQ(dropped.calls, 0);
  EXPECT_EQ(kept.calls, 1) << "the moved handle still watches";
  EXPECT_EQ(selfEnding.calls, 1);
  keptMoved.remove();  // the object is gone: nothing to remove
}

TEST(Signal, AsyncCompletionGetsItsStateBack) {
  int deleted = 0;
  auto ready =
      asyncReady(std::make_unique<Tracked>(&deleted), [](std::unique_ptr<Tracked> t, GObject*, GAsyncResult* result) {
        EXPECT_TRUE(g_task_propagate_boolean(G_TASK(result), nullptr));
        EXPECT_EQ(*t->deleted, 0) << "the completion gets the state alive";
      });
  GTask* task = g_task_new(nullptr, nullptr, ready.ready, ready.data);
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
  while (deleted == 0) g_main_context_iteration(g_main_context_default(), TRUE);
  EXPECT_EQ(deleted, 1) << "the completion owns the state and lets it go";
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
