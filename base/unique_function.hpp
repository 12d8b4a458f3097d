// A move-only type-erased callable: like std::function, but it can hold
// callables that own move-only state (a responder, a request reference).
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace trellune {

template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
 public:
  UniqueFunction() = default;
  UniqueFunction(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)

  // The first condition keeps this template from capturing a UniqueFunction itself, which must go
  // to the move constructor instead of being wrapped again.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
                                              std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  UniqueFunction(F&& f)  // NOLINT(google-explicit-constructor)
      : impl_(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(f))) {}

  UniqueFunction(UniqueFunction&&) noexcept = default;
  UniqueFunction& operator=(UniqueFunction&&) noexcept = default;
  UniqueFunction(const UniqueFunction&) = delete;
  UniqueFunction& operator=(const UniqueFunction&) = delete;

  explicit operator bool() const { return impl_ != nullptr; }
  // Needs a held callable: a default-built, nullptr-built or moved-from object has a null impl_,
  // so test it with operator bool first.
  R operator()(Args... args) { return impl_->call(std::forward<Args>(args)...); }

 private:
  // The virtual destructor lets impl_ destroy a Holder, and what its callable owns, through a Base
  // pointer.
  struct Base {
    virtual ~Base() = default;
    virtual R call(Args... args) = 0;
  };
  // Holds the decayed callable by value and only moves it, so move-only captures work.
  template <class F>
  struct Holder final : Base {
    explicit Holder(F f) : fn(std::move(f)) {}
    R call(Args... args) override { return fn(std::forward<Args>(args)...); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

}  // namespace trellune
