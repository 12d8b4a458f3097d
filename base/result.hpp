// A value or an error: how fallible operations report at module boundaries.
// An error is a message for whoever reads it and a kind for a caller that
// has to tell failures apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace trellune {

// What went wrong, as far as a caller decides on it. The message is for
// people; code looks at the kind.
enum class ErrorKind : std::uint8_t {
  Other,     // no caller tells this failure apart
  Invalid,   // a bridge message of the wrong shape: a missing or mistyped header or field
  Parse,     // text that is not JSON, a URL or a pattern
  TooLarge,  // input past a limit of the shell: its size or its nesting
  Refused,   // the access check does not admit the command
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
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

  // The error's message and kind; only when !ok().
  const std::string& error() const { return failure().message; }
  ErrorKind errorKind() const { return failure().kind; }
  // The whole error, to pass on as it is.
  const Error& failure() const& { return std::get<1>(state_); }
  Error&& failure() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Unit {};
using Status = Result<Unit>;
inline Status okStatus() { return Unit{}; }

inline Error fail(std::string message, ErrorKind kind = ErrorKind::Other) { return Error{std::move(message), kind}; }

// `error` with `context` put before its message; the kind stays.
inline Error prefixed(std::string_view context, Error error) {
  error.message.insert(0, context);
  return error;
}

}  // namespace trellune

// Short forms that pass an error on to the caller, kind and all. The
// enclosing function returns a Result, a Status, or anything else made from
// an Error (a command reply).
//   TRELLUNE_TRY(auto rid, call.arg<std::uint32_t>("rid"));  // declares `rid`
//   TRELLUNE_CHECK(status);                                   // a Status
#define TRELLUNE_TRY_JOIN_(a, b) a##b
#define TRELLUNE_TRY_JOIN(a, b) TRELLUNE_TRY_JOIN_(a, b)
#define TRELLUNE_TRY_AS_(tmp, decl, ...)                          \
  auto tmp = (__VA_ARGS__);                                       \
  if (!tmp) return std::move(tmp).failure();                      \
  decl = std::move(tmp).value()
#define TRELLUNE_TRY(decl, ...) TRELLUNE_TRY_AS_(TRELLUNE_TRY_JOIN(tryResult_, __LINE__), decl, __VA_ARGS__)
#define TRELLUNE_CHECK(...)                                              \
  do {                                                                   \
    if (auto checked_ = (__VA_ARGS__); !checked_)                        \
      return std::move(checked_).failure();                              \
  } while (false)
