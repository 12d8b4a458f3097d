// Typed GLib callbacks: signal handlers, timeouts, idles, weak references
// and asynchronous completions, each written as a captureless lambda that
// takes its receiver by reference first. The receiver's type comes from the
// lambda, so passing a receiver of another type does not compile; the one
// cast from the callback's gpointer back to the receiver lives here.
//
//   connections_ += connectSignal(entry, "changed", this, [](FindBar& bar, GtkEditable*) { bar.textChanged(); });
//
// The lambda's other parameters are the signal's own, in order, and its
// return type is the handler's: the C function GLib calls is built from
// them, so they must match the signal as a hand-written handler would.
//
// What a connect, timeout, idle or weak reference makes is an owned value
// (SignalConnection, SourceHandle, WeakNotify) that ends it when it goes;
// the receiver keeps it, so a handler cannot outlive its receiver.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace trellune {
namespace signal_detail {

struct Access;

template <class Method>
struct LambdaOf;
template <class F, class R, class Receiver, class... Args>
struct LambdaOf<R (F::*)(Receiver&, Args...) const> {
  using Result = R;
  using Target = Receiver;
  // What GLib calls: the signal's arguments, then the user data.
  static R call(Args... args, gpointer data) { return F{}(*static_cast<Receiver*>(data), args...); }
  // A weak notify gets the user data first.
  static R callDataFirst(gpointer data, Args... args) { return F{}(*static_cast<Receiver*>(data), args...); }
};

template <class F>
using Lambda = LambdaOf<decltype(&F::operator())>;

// A named function taking its receiver first, or a member function.
template <class Fn, Fn F>
struct FunctionOf;
template <class R, class Receiver, class... Args, R (*F)(Receiver&, Args...)>
struct FunctionOf<R (*)(Receiver&, Args...), F> {
  using Target = Receiver;
  static R call(Args... args, gpointer data) { return F(*static_cast<Receiver*>(data), args...); }
  static R callDataFirst(gpointer data, Args... args) { return F(*static_cast<Receiver*>(data), args...); }
};
template <class R, class Receiver, class... Args, R (Receiver::*F)(Args...)>
struct FunctionOf<R (Receiver::*)(Args...), F> {
  using Target = Receiver;
  static R call(Args... args, gpointer data) { return (static_cast<Receiver*>(data)->*F)(args...); }
};

template <auto F>
using Function = FunctionOf<decltype(F), F>;

template <class F>
constexpr void requireCaptureless() {
  static_assert(std::is_empty_v<F> && std::is_default_constructible_v<F>,
                "a GLib callback is a captureless lambda; its state is the receiver");
}

template <class T>
void deleteOwned(gpointer data, GClosure* /*closure*/) {
  delete static_cast<T*>(data);  // NOLINT(cppcoreguidelines-owning-memory)
}

template <class T>
void deleteData(gpointer data) {
  delete static_cast<T*>(data);  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace signal_detail

// The receiver type a callback lambda takes.
template <class F>
using ReceiverOf = typename signal_detail::Lambda<F>::Target;

// A pointer to a GObject that becomes null when the object goes (it is
// disposed or finalized); it holds no reference. Move-only: a move takes the
// watch with it.
template <class T>
class WeakPtr {
 public:
  WeakPtr() = default;
  explicit WeakPtr(T* object) { reset(object); }
  WeakPtr(const WeakPtr&) = delete;
  WeakPtr& operator=(const WeakPtr&) = delete;
  WeakPtr(WeakPtr&& other) noexcept { reset(other.release()); }
  WeakPtr& operator=(WeakPtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~WeakPtr() { reset(); }

  void reset(T* object = nullptr) {
    if (object_ == object) return;
    if (object_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(object_), slot());
    object_ = object;
    if (object_ != nullptr) g_object_add_weak_pointer(G_OBJECT(object_), slot());
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* release() {
    T* object = object_;
    reset();
    return object;
  }
  gpointer* slot() { return reinterpret_cast<gpointer*>(&object_); }
  T* object_ = nullptr;
};

// One signal handler, owned: it is disconnected when this goes or is
// assigned over, unless the instance went first. Made only by the connect
// functions below.
class [[nodiscard]] SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    GObject* instance = instance_.get();
    instance_.reset();
    const gulong id = std::exchange(id_, 0);
    // A disposed instance has already let its handlers go.
    if (instance != nullptr && id != 0 && g_signal_handler_is_connected(instance, id))
      g_signal_handler_disconnect(instance, id);
  }
  // Whether the handler is still connected to a live instance.
  bool connected() const { return instance_ && g_signal_handler_is_connected(instance_.get(), id_); }

 private:
  SignalConnection(gpointer instance, gulong id) : instance_(G_OBJECT(instance)), id_(id) {}
  friend struct signal_detail::Access;
  WeakPtr<GObject> instance_;
  gulong id_ = 0;
};

// The handlers of one receiver, disconnected together when this goes or
// `disconnect()` is called.
class SignalConnections {
 public:
  SignalConnections& operator+=(SignalConnection connection) {
    connections_.push_back(std::move(connection));
    return *this;
  }
  void disconnect() { std::exchange(connections_, {}).clear(); }

 private:
  std::vector<SignalConnection> connections_;
};

// One source on the default main context, owned: it is removed when this
// goes or is assigned over. A source that has ended by itself (returned
// G_SOURCE_REMOVE) leaves nothing to remove. Made only by the timeout and
// idle functions below.
class [[nodiscard]] SourceHandle {
 public:
  SourceHandle() = default;
  SourceHandle(const SourceHandle&) = delete;
  SourceHandle& operator=(const SourceHandle&) = delete;
  SourceHandle(SourceHandle&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  SourceHandle& operator=(SourceHandle&& other) noexcept {
    if (this != &other) {
      remove();
      source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
  }
  ~SourceHandle() { remove(); }

  void remove() {
    if (source_ == nullptr) return;
    GSource* source = std::exchange(source_, nullptr);
    g_source_destroy(source);
    g_source_unref(source);
  }
  // Whether the source is attached and will run again. Inside its own
  // callback it still is: a one-shot callback removes it before it acts.
  bool pending() const { return source_ != nullptr && g_source_is_destroyed(source_) == FALSE; }

 private:
  explicit SourceHandle(GSource* source) : source_(source) {}
  friend struct signal_detail::Access;
  GSource* source_ = nullptr;
};

// A weak reference with a callback, owned: `fn(receiver, where_it_was)`
// runs when the object is finalized, unless this went first.
class [[nodiscard]] WeakNotify {
 public:
  WeakNotify() = default;
  WeakNotify(const WeakNotify&) = delete;
  WeakNotify& operator=(const WeakNotify&) = delete;
  WeakNotify(WeakNotify&&) noexcept = default;
  WeakNotify& operator=(WeakNotify&& other) noexcept {
    if (this != &other) {
      remove();
      watch_ = std::move(other.watch_);
    }
    return *this;
  }
  ~WeakNotify() { remove(); }

  void remove() {
    if (watch_ && watch_->object != nullptr) g_object_weak_unref(watch_->object, &Watch::notified, watch_.get());
    watch_.reset();
  }

 private:
  // Kept apart from the handle so that the handle can move.
  struct Watch {
    GObject* object;
    void (*call)(gpointer receiver, GObject* where);
    gpointer receiver;
    static void notified(gpointer data, GObject* where) {
      auto* watch = static_cast<Watch*>(data);
      watch->object = nullptr;  // the callback may end this handle
      watch->call(watch->receiver, where);
    }
  };
  explicit WeakNotify(std::unique_ptr<Watch> watch) : watch_(std::move(watch)) {
    g_object_weak_ref(watch_->object, &Watch::notified, watch_.get());
  }
  friend struct signal_detail::Access;
  std::unique_ptr<Watch> watch_;
};

namespace signal_detail {
struct Access {
  static SignalConnection connection(gpointer instance, gulong id) { return {instance, id}; }
  static SourceHandle attach(GSource* source) {
    g_source_attach(source, nullptr);
    return SourceHandle(source);
  }
  template <class Receiver>
  static WeakNotify weakNotify(gpointer object, void (*call)(gpointer, GObject*), Receiver* receiver) {
    return WeakNotify(std::make_unique<WeakNotify::Watch>(WeakNotify::Watch{G_OBJECT(object), call, receiver}));
  }
};

template <class F>
constexpr void requireSourceCallback() {
  requireCaptureless<F>();
  static_assert(std::is_same_v<typename Lambda<F>::Result, gboolean>, "a source returns gboolean");
}

template <class F>
SourceHandle attachWith(GSource* source, ReceiverOf<F>* receiver, gint priority) {
  g_source_set_priority(source, priority);
  g_source_set_callback(source, &Lambda<F>::call, receiver, nullptr);
  return Access::attach(source);
}
}  // namespace signal_detail

// Connects `fn` to `signal` of `instance`, for as long as the returned
// connection lives; `receiver` must outlive it, so the receiver (or what
// owns it) keeps the connection.
template <class F>
SignalConnection connectSignal(gpointer instance, const char* signal, ReceiverOf<F>* receiver, F /*fn*/,
                               GConnectFlags flags = GConnectFlags{}) {
  signal_detail::requireCaptureless<F>();
  return signal_detail::Access::connection(
      instance,
      g_signal_connect_data(instance, signal, G_CALLBACK(&signal_detail::Lambda<F>::call), receiver, nullptr, flags));
}

// The same for a named function taking its receiver first, or a member
// function: connectSignal<&FindBar::next>(button, "clicked", this). The
// function's parameters after the receiver are the signal's.
template <auto F>
SignalConnection connectSignal(gpointer instance, const char* signal,
                               typename signal_detail::Function<F>::Target* receiver,
                               GConnectFlags flags = GConnectFlags{}) {
  return signal_detail::Access::connection(
      instance,
      g_signal_connect_data(instance, signal, G_CALLBACK(&signal_detail::Function<F>::call), receiver, nullptr, flags));
}

template <class F>
SignalConnection connectSignalAfter(gpointer instance, const char* signal, ReceiverOf<F>* receiver, F fn) {
  return connectSignal(instance, signal, receiver, fn, G_CONNECT_AFTER);
}

// Connects `fn` with a receiver the handler owns: it is deleted when the
// handler is disconnected (the connection goes) or the instance disposed.
template <class F>
SignalConnection connectSignalOwning(gpointer instance, const char* signal, std::unique_ptr<ReceiverOf<F>> receiver,
                                     F /*fn*/, GConnectFlags flags = GConnectFlags{}) {
  signal_detail::requireCaptureless<F>();
  using Receiver = ReceiverOf<F>;
  return signal_detail::Access::connection(
      instance, g_signal_connect_data(instance, signal, G_CALLBACK(&signal_detail::Lambda<F>::call), receiver.release(),
                                      &signal_detail::deleteOwned<Receiver>, flags));
}

// Connects `fn` with a receiver the handler owns, for the instance's whole
// life: the instance holds both, and lets them go when it is disposed. For
// state that belongs to the instance alone.
template <class F>
void connectSignalForLife(gpointer instance, const char* signal, std::unique_ptr<ReceiverOf<F>> receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  g_signal_connect_data(instance, signal, G_CALLBACK(&signal_detail::Lambda<F>::call), receiver.release(),
                        &signal_detail::deleteOwned<ReceiverOf<F>>, GConnectFlags{});
}

// Connects a plain function that has no receiver, for the instance's whole
// life: with no state of its own, it cannot outlive any. What it touches
// comes from the signal's arguments; its last parameter is the (null) user
// data: connectStateless(dialog, "response", &closeOnResponse).
template <class R, class... Args>
void connectStateless(gpointer instance, const char* signal, R (*fn)(Args...)) {
  static_assert(
      sizeof...(Args) > 0 && std::is_same_v<std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>, gpointer>,
      "a stateless handler takes the user data last");
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(fn), nullptr, nullptr, GConnectFlags{});
}

// Any other C callback that takes its user data last (a D-Bus signal
// subscription, a foreach): the function and data to pass it.
template <class F>
struct BoundCallback {
  decltype(&signal_detail::Lambda<F>::call) function;
  gpointer data;
  GDestroyNotify destroy;  // for a receiver the callback owns
};

template <class F>
[[nodiscard]] BoundCallback<F> bindCallback(ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  return {&signal_detail::Lambda<F>::call, receiver, nullptr};
}

template <class F>
[[nodiscard]] BoundCallback<F> bindCallbackOwning(std::unique_ptr<ReceiverOf<F>> receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  return {&signal_detail::Lambda<F>::call, receiver.release(), &signal_detail::deleteData<ReceiverOf<F>>};
}

// Calls `fn(receiver)` every `ms` milliseconds on the default main context
// while it returns G_SOURCE_CONTINUE, for as long as the handle lives.
template <class F>
SourceHandle addTimeout(guint ms, ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireSourceCallback<F>();
  return signal_detail::attachWith<F>(g_timeout_source_new(ms), receiver, G_PRIORITY_DEFAULT);
}

template <class F>
SourceHandle addTimeoutSeconds(guint seconds, ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireSourceCallback<F>();
  return signal_detail::attachWith<F>(g_timeout_source_new_seconds(seconds), receiver, G_PRIORITY_DEFAULT);
}

template <class F>
SourceHandle addIdle(ReceiverOf<F>* receiver, F /*fn*/, gint priority = G_PRIORITY_DEFAULT_IDLE) {
  signal_detail::requireSourceCallback<F>();
  return signal_detail::attachWith<F>(g_idle_source_new(), receiver, priority);
}

// Calls `fn(receiver)` once, when the default main context is next idle.
// The source owns the receiver (it is deleted after the call, or unrun when
// the context goes), so nothing can dangle and no handle is needed: for
// work that must leave the current call stack, such as letting a dialog go
// after its own signal.
template <class F>
void runOnceWhenIdle(std::unique_ptr<ReceiverOf<F>> receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  static_assert(std::is_void_v<typename signal_detail::Lambda<F>::Result>, "a one-shot idle returns nothing");
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        F{}(*static_cast<ReceiverOf<F>*>(data));
        return G_SOURCE_REMOVE;
      },
      receiver.release(), &signal_detail::deleteData<ReceiverOf<F>>);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

// Sets the callback of an unattached source; the source owns the receiver.
template <class F>
void setSourceCallbackOwning(GSource* source, std::unique_ptr<ReceiverOf<F>> receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  g_source_set_callback(source, &signal_detail::Lambda<F>::call, receiver.release(),
                        &signal_detail::deleteData<ReceiverOf<F>>);
}

// Sets the callback of an unattached source with a borrowed receiver.
template <class F>
void setSourceCallback(GSource* source, ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  g_source_set_callback(source, &signal_detail::Lambda<F>::call, receiver, nullptr);
}

// Calls `fn(receiver, where_it_was)` when `object` is finalized, unless the
// returned handle went first.
template <class F>
WeakNotify addWeakRef(gpointer object, ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  return signal_detail::Access::weakNotify(object, &signal_detail::Lambda<F>::callDataFirst, receiver);
}

// The same for a named function.
template <auto F>
WeakNotify addWeakRef(gpointer object, typename signal_detail::Function<F>::Target* receiver) {
  return signal_detail::Access::weakNotify(object, &signal_detail::Function<F>::callDataFirst, receiver);
}

// Calls `F(receiver, object, isLastRef)` when the toggle reference that
// this adds to `object` becomes, or stops being, the last one.
template <auto F>
void addToggleRef(gpointer object, typename signal_detail::Function<F>::Target* receiver) {
  g_object_add_toggle_ref(G_OBJECT(object), &signal_detail::Function<F>::callDataFirst, receiver);
}

// Drops that toggle reference.
template <auto F>
void removeToggleRef(gpointer object, typename signal_detail::Function<F>::Target* receiver) {
  g_object_remove_toggle_ref(G_OBJECT(object), &signal_detail::Function<F>::callDataFirst, receiver);
}

// The function that deletes a T given as a gpointer, for a C call that
// takes a free function with the data it frees.
template <class T>
GDestroyNotify deleterOf() {
  return &signal_detail::deleteData<T>;
}

// Attaches `value` to `object` under `key`; the object deletes it when it
// is finalized or the key is set again.
template <class T>
void setOwnedData(gpointer object, const char* key, std::unique_ptr<T> value) {
  g_object_set_data_full(G_OBJECT(object), key, value.release(), &signal_detail::deleteData<T>);
}

// The completion of an asynchronous call that carries its state: `ready`
// and `data` go to the call's callback arguments, and `fn` gets the state
// back as the owner, with the call's source object and result.
struct AsyncReady {
  GAsyncReadyCallback ready;
  gpointer data;
};

template <class T, class F>
[[nodiscard]] AsyncReady asyncReady(std::unique_ptr<T> state, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  static_assert(std::is_invocable_r_v<void, F, std::unique_ptr<T>, GObject*, GAsyncResult*>,
                "an async completion takes (std::unique_ptr<State>, GObject*, GAsyncResult*)");
  return {[](GObject* source, GAsyncResult* result, gpointer data) {
            F{}(std::unique_ptr<T>(static_cast<T*>(data)), source, result);
          },
          state.release()};
}

}  // namespace trellune
