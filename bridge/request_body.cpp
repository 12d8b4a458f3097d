/*
 * Tracks a body through alternating calls: room() lends space at the end of the buffer, add()
 * counts what was read into it.
 */
#include "bridge/request_body.hpp"

#include <algorithm>
#include <string>

namespace trellune {

std::optional<std::uint64_t> declaredBodyLength(const HeaderList& headers) {
  const std::string* value = findHeader(headers, "Content-Length");
  // Nineteen digits stay below 2^64, so neither stoull nor the later + 1 can overflow.
  if (value == nullptr || value->empty() || value->size() > 19) return std::nullopt;
  if (!std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoull(*value);
}

RequestBody::RequestBody(std::optional<std::uint64_t> declared, Limits limits)
    : limits_(limits),
      chunk_(declared ? static_cast<std::size_t>(std::min<std::uint64_t>(*declared + 1, limits.maxChunk))
                      : limits.firstChunk) {}

std::span<std::uint8_t> RequestBody::room() {
  // Up to one byte past the limit, so that a larger body is seen as such.
  const std::size_t want = std::min(chunk_, limits_.max + 1 - filled_);
  chunk_ = std::min(chunk_ * 2, limits_.maxChunk);
  bytes_.resize(filled_ + want);
  return std::span<std::uint8_t>(bytes_.data() + filled_, want);
}

RequestBody::Step RequestBody::add(std::size_t n) {
  filled_ += n;
  if (filled_ > limits_.max) return Step::TooLarge;
  if (n > 0) return Step::More;
  // Cuts off the unused part of the last room.
  bytes_.resize(filled_);
  return Step::Whole;
}

}  // namespace trellune
