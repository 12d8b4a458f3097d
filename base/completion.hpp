// A completion handler that is called exactly once, on the thread that made
// it. It is move-only and may travel to other threads, but calling it from
// another thread ends the process with a report, as touching the main
// thread's objects from elsewhere would. Calling it a second time, or
// dropping it without calling it, is a programming error: the checked build
// (TRELLUNE_CHECK_COMPLETIONS, on in the sanitizer build) ends the process
// with a report, other debug builds report it on stderr, and a second call
// does nothing. A handler dropped while an exception unwinds the stack is
// no error: whoever catches the exception answers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/unique_function.hpp"

namespace trellune {

// Whether a second call or a dropped handler ends the process.
#ifdef TRELLUNE_CHECK_COMPLETIONS
inline constexpr bool kCompletionsChecked = true;
#else
inline constexpr bool kCompletionsChecked = false;
#endif

template <class T>
class Completion {
 public:
  Completion() = default;
  explicit Completion(UniqueFunction<void(T)> fn) : fn_(std::move(fn)) {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Completion> &&
                                              !std::is_same_v<std::decay_t<F>, UniqueFunction<void(T)>> &&
                                              std::is_invocable_v<std::decay_t<F>&, T>>>
  Completion(F&& f)  // NOLINT(google-explicit-constructor): any callable taking T
      : fn_(UniqueFunction<void(T)>(std::forward<F>(f))) {}

  Completion(Completion&& other) noexcept : fn_(std::move(other.fn_)), called_(other.called_), thread_(other.thread_) {
    other.fn_ = nullptr;
    other.called_ = true;  // a moved-from handler owes nothing
  }
  Completion& operator=(Completion&& other) noexcept {
    if (this != &other) {
      complainIfPending();
      fn_ = std::move(other.fn_);
      called_ = other.called_;
      thread_ = other.thread_;
      other.fn_ = nullptr;
      other.called_ = true;
    }
    return *this;
  }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  // Dropped by an exception on its way up, it owes nothing: whoever
  // catches the exception answers.
  ~Completion() {
    if (std::uncaught_exceptions() == 0) complainIfPending();
  }

  void operator()(T value) {
    if (std::this_thread::get_id() != thread_) {
      std::fputs("trellune: a completion handler was called off the thread that made it\n", stderr);
      std::abort();
    }
    if (called_ || !fn_) {
      complain("called twice");
      return;
    }
    called_ = true;
    auto fn = std::move(fn_);
    fn_ = nullptr;
    fn(std::move(value));
  }

  // Releases the handler without calling it, on purpose (a request that is
  // never to be answered).
  void abandon() {
    fn_ = nullptr;
    called_ = true;
  }

  // Whether the handler still waits for its one call.
  bool pending() const { return !called_ && static_cast<bool>(fn_); }

 private:
  void complainIfPending() const {
    if (pending()) complain("dropped without being called");
  }
  static void complain([[maybe_unused]] const char* what) {
#if defined(TRELLUNE_CHECK_COMPLETIONS) || !defined(NDEBUG)
    std::fprintf(stderr, "trellune: a completion handler was %s\n", what);
#endif
    if constexpr (kCompletionsChecked) std::abort();
  }

  UniqueFunction<void(T)> fn_;
  bool called_ = false;
  std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace trellune
