// Typed GLib callbacks: signal handlers, timeouts, idles, weak references
// and asynchronous completions, each written as a captureless lambda that
// takes its receiver by reference first. The receiver's type comes from the
// lambda, so passing a receiver of another type does not compile; the one
// cast from the callback's gpointer back to the receiver lives here.
//
//   connectSignal(entry, "changed", this, [](FindBar& bar, GtkEditable*) { bar.textChanged(); });
//
// The lambda's other parameters are the signal's own, in order, and its
// return type is the handler's: the C function GLib calls is built from
// them, so they must match the signal as a hand-written handler would.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace trellune {
namespace signal_detail {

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

// Connects `fn` to `signal` of `instance`; `receiver` must outlive the
// connection (disconnect it, or let the instance go first). Returns the
// handler id.
template <class F>
gulong connectSignal(gpointer instance, const char* signal, ReceiverOf<F>* receiver, F /*fn*/,
                     GConnectFlags flags = GConnectFlags{}) {
  signal_detail::requireCaptureless<F>();
  return g_signal_connect_data(instance, signal, G_CALLBACK(&signal_detail::Lambda<F>::call), receiver, nullptr, flags);
}

// The same for a named function taking its receiver first, or a member
// function: connectSignal<&FindBar::next>(button, "clicked", this). The
// function's parameters after the receiver are the signal's.
template <auto F>
gulong connectSignal(gpointer instance, const char* signal, typename signal_detail::Function<F>::Target* receiver,
                     GConnectFlags flags = GConnectFlags{}) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(&signal_detail::Function<F>::call), receiver, nullptr,
                               flags);
}

template <class F>
gulong connectSignalAfter(gpointer instance, const char* signal, ReceiverOf<F>* receiver, F fn) {
  return connectSignal(instance, signal, receiver, fn, G_CONNECT_AFTER);
}

// Connects `fn` with a receiver the connection owns: it is deleted when the
// handler is disconnected or the instance finalized.
template <class F>
gulong connectSignalOwning(gpointer instance, const char* signal, std::unique_ptr<ReceiverOf<F>> receiver, F /*fn*/,
                           GConnectFlags flags = GConnectFlags{}) {
  signal_detail::requireCaptureless<F>();
  using Receiver = ReceiverOf<F>;
  return g_signal_connect_data(instance, signal, G_CALLBACK(&signal_detail::Lambda<F>::call), receiver.release(),
                               &signal_detail::deleteOwned<Receiver>, flags);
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

// A connection that ends with its owner: the handler is disconnected when
// this goes, unless the instance went first.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(G_OBJECT(instance)), id_(id) {
    g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&&) = delete;
  SignalConnection& operator=(SignalConnection&&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_ == nullptr) return;
    g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
    g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
  }

 private:
  GObject* instance_ = nullptr;
  gulong id_ = 0;
};

// Calls `fn(receiver)` every `ms` milliseconds on the default main context
// while it returns G_SOURCE_CONTINUE. Returns the source id.
template <class F>
guint addTimeout(guint ms, ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  static_assert(std::is_same_v<typename signal_detail::Lambda<F>::Result, gboolean>, "a source returns gboolean");
  return g_timeout_add(ms, &signal_detail::Lambda<F>::call, receiver);
}

template <class F>
guint addTimeoutSeconds(guint seconds, ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  static_assert(std::is_same_v<typename signal_detail::Lambda<F>::Result, gboolean>, "a source returns gboolean");
  return g_timeout_add_seconds(seconds, &signal_detail::Lambda<F>::call, receiver);
}

template <class F>
guint addIdle(ReceiverOf<F>* receiver, F /*fn*/, gint priority = G_PRIORITY_DEFAULT_IDLE) {
  signal_detail::requireCaptureless<F>();
  static_assert(std::is_same_v<typename signal_detail::Lambda<F>::Result, gboolean>, "a source returns gboolean");
  return g_idle_add_full(priority, &signal_detail::Lambda<F>::call, receiver, nullptr);
}

// An idle that owns its receiver: deleted when the source is removed.
template <class F>
guint addIdleOwning(std::unique_ptr<ReceiverOf<F>> receiver, F /*fn*/, gint priority = G_PRIORITY_DEFAULT_IDLE) {
  signal_detail::requireCaptureless<F>();
  static_assert(std::is_same_v<typename signal_detail::Lambda<F>::Result, gboolean>, "a source returns gboolean");
  return g_idle_add_full(priority, &signal_detail::Lambda<F>::call, receiver.release(),
                         &signal_detail::deleteData<ReceiverOf<F>>);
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

// Calls `fn(receiver, where_it_was)` when `object` is finalized.
template <class F>
void addWeakRef(gpointer object, ReceiverOf<F>* receiver, F /*fn*/) {
  signal_detail::requireCaptureless<F>();
  g_object_weak_ref(G_OBJECT(object), &signal_detail::Lambda<F>::callDataFirst, receiver);
}

// The same for a named function, which can also be removed again.
template <auto F>
void addWeakRef(gpointer object, typename signal_detail::Function<F>::Target* receiver) {
  g_object_weak_ref(G_OBJECT(object), &signal_detail::Function<F>::callDataFirst, receiver);
}

template <auto F>
void removeWeakRef(gpointer object, typename signal_detail::Function<F>::Target* receiver) {
  g_object_weak_unref(G_OBJECT(object), &signal_detail::Function<F>::callDataFirst, receiver);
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
