// The body of a request on the "ipc" scheme while it is read: the bytes
// gathered so far, the room for the next read (chunks that grow, never past
// one byte more than the limit), and what each read leads to (more to read,
// the whole body, or a body too large). Plain C++; the reading itself is
// bridge/request_body_reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "base/bytes.hpp"
#include "bridge/invocation.hpp"
#include "bridge/scheme_request.hpp"

namespace trellune {

// The length a request's Content-Length header declares, when it is a plain
// decimal number of at most 19 digits.
std::optional<std::uint64_t> declaredBodyLength(const HeaderList& headers);

// How much a body may hold and how it is read.
struct RequestBodyLimits {
  std::size_t max = kMaxSchemeBodyBytes;
  // The first read when no length is declared: a small body costs neither
  // a large buffer nor the zeroing of one.
  std::size_t firstChunk = std::size_t{4} << 10;
  // Chunks double up to this, so the loop runs between them.
  std::size_t maxChunk = std::size_t{4} << 20;
  // What may be read without a turn of the loop, when the stream has it at hand.
  std::size_t inlineBytes = std::size_t{1} << 20;
};

class RequestBody {
 public:
  using Limits = RequestBodyLimits;

  enum class Step {
    More,      // the read gave bytes: read again
    Whole,     // the stream ended: the body is complete
    TooLarge,  // more than the limit has been read
  };

  // `declared` is the length the request declares, if any: the first read
  // asks for it and one byte more, so that a longer body is seen at once.
  explicit RequestBody(std::optional<std::uint64_t> declared, Limits limits = Limits{});

  // Whether a declared length alone refuses the body.
  static bool declaredTooLarge(std::optional<std::uint64_t> declared, const Limits& limits = Limits{}) {
    return declared && *declared > limits.max;
  }

  // Room for the next read at the end of the body; the chunk after it is
  // twice as large, up to the largest chunk. Never reaches past the limit
  // plus one byte.
  std::span<std::uint8_t> room();
  // Counts `n` bytes read into the last room() (0: the end of the stream).
  Step add(std::size_t n);

  // Whether the next read may still be done without a turn of the loop.
  bool inlineAllowed() const { return filled_ < limits_.inlineBytes; }
  std::size_t size() const { return filled_; }
  // The body read, once add() said Whole.
  Bytes take() { return std::move(bytes_); }

 private:
  Limits limits_;
  Bytes bytes_;
  std::size_t filled_ = 0;
  std::size_t chunk_;
};

}  // namespace trellune
