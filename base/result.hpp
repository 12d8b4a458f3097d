// A value or an error message: how fallible operations report at module
// boundaries.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace trellune {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;
inline Status okStatus() { return Unit{}; }

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace trellune

// Short forms that pass an error on to the caller. The enclosing function
// returns a Result, a Status, or anything else made from an Error (a command
// reply).
//   TRELLUNE_TRY(auto rid, call.arg<std::uint32_t>("rid"));  // declares `rid`
//   TRELLUNE_CHECK(status);                                   // a Status
#define TRELLUNE_TRY_JOIN_(a, b) a##b
#define TRELLUNE_TRY_JOIN(a, b) TRELLUNE_TRY_JOIN_(a, b)
#define TRELLUNE_TRY_AS_(tmp, decl, ...)                          \
  auto tmp = (__VA_ARGS__);                                       \
  if (!tmp) return ::trellune::Error{tmp.error()};                \
  decl = std::move(tmp).value()
#define TRELLUNE_TRY(decl, ...) TRELLUNE_TRY_AS_(TRELLUNE_TRY_JOIN(tryResult_, __LINE__), decl, __VA_ARGS__)
#define TRELLUNE_CHECK(...)                                              \
  do {                                                                   \
    if (auto checked_ = (__VA_ARGS__); !checked_)                        \
      return ::trellune::Error{checked_.error()};                        \
  } while (false)
