// A value or an error: how fallible operations report at module boundaries.
// An error is a text for whoever reads it and a kind for a caller that has
// to tell failures apart. Both travel up together: a caller adds what it
// knows with prefixed(), and the text is shown only where it leaves the
// shell (a reply to the page, a log line, the start-up report).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace trellune {

// What went wrong, as far as a caller decides on it. The text is for
// people; code looks at the kind.
enum class ErrorKind : std::uint8_t {
  Other,     // no caller tells this failure apart
  Invalid,   // a bridge message of the wrong shape: a missing or mistyped header or field
  Parse,     // text that is not JSON, a URL or a pattern
  TooLarge,  // input past a limit of the shell: its size or its nesting
  Refused,   // the access check does not admit the command
};

// An error's text, to show it. It turns into no string by itself, so it
// joins no other text (`"context: " + result.error()` does not compile, nor
// does passing it where a string is taken): context goes on with prefixed(),
// which keeps the kind. A place that shows the text says so: a
// std::string_view(text) for a reply or a script, c_str() for a C
// formatting call, or a stream.
class ErrorText {
 public:
  explicit ErrorText(std::string text) : text_(std::move(text)) {}

  explicit operator std::string_view() const { return text_; }
  const char* c_str() const { return text_.c_str(); }

  bool contains(std::string_view part) const { return text_.find(part) != std::string::npos; }
  bool startsWith(std::string_view part) const { return text_.starts_with(part); }
  friend bool operator==(const ErrorText& text, std::string_view other) { return text.text_ == other; }
  // For std::ostream alone: a template over any stream would tie with the
  // test framework's own message operator for clang.
  friend std::ostream& operator<<(std::ostream& out, const ErrorText& text) { return out << text.text_; }

 private:
  std::string text_;
};

class Error;
// `error` with `context` put before its text, and `closing` after it when
// the context encloses it; the kind stays. The one way to add to an error.
Error prefixed(std::string_view context, Error error, std::string_view closing = {});

class Error {
 public:
  explicit Error(std::string text, ErrorKind kind = ErrorKind::Other) : text_(std::move(text)), kind_(kind) {}

  ErrorKind kind() const { return kind_; }
  ErrorText describe() const { return ErrorText(text_); }

 private:
  friend Error prefixed(std::string_view context, Error error, std::string_view closing);

  std::string text_;
  ErrorKind kind_;
};

inline Error prefixed(std::string_view context, Error error, std::string_view closing) {
  error.text_.insert(0, context);
  error.text_.append(closing);
  return error;
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT(google-explicit-constructor)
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

  // The error's text and kind; only when !ok().
  ErrorText error() const { return failure().describe(); }
  ErrorKind errorKind() const { return failure().kind(); }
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

inline Error fail(std::string text, ErrorKind kind = ErrorKind::Other) { return Error{std::move(text), kind}; }

}  // namespace trellune

// Short forms that pass an error on to the caller, kind and all. The
// enclosing function returns a Result, a Status, or anything else made from
// an Error (a command reply).
//   TRELLUNE_TRY(auto rid, call.arg<std::uint32_t>("rid"));  // declares `rid`
//   TRELLUNE_CHECK(status);                                   // a Status
#define TRELLUNE_TRY_JOIN_(a, b) a##b
#define TRELLUNE_TRY_JOIN(a, b) TRELLUNE_TRY_JOIN_(a, b)
#define TRELLUNE_TRY_AS_(tmp, decl, ...)     \
  auto tmp = (__VA_ARGS__);                  \
  if (!tmp) return std::move(tmp).failure(); \
  decl = std::move(tmp).value()
#define TRELLUNE_TRY(decl, ...) TRELLUNE_TRY_AS_(TRELLUNE_TRY_JOIN(tryResult_, __LINE__), decl, __VA_ARGS__)
#define TRELLUNE_CHECK(...)                                                             \
  do {                                                                                  \
    if (auto checked_ = (__VA_ARGS__); !checked_) return std::move(checked_).failure(); \
  } while (false)
