// The per-process invoke key: 16 bytes from the operating system's random
// source, Z85-encoded into 20 characters. It proves that a request comes from
// a page into which the shell injected its scripts.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

class InvokeKey {
 public:
  // Fails when the random source cannot be read.
  static Result<InvokeKey> generate();

  const std::string& text() const { return text_; }

  // Exact byte equality, in time independent of where the texts differ.
  bool matches(std::string_view candidate) const;

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace trellune
