#include "recovery/page_recovery.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>

namespace trellune::recovery {
namespace {

// Any code of the domain: kAnyCode.
constexpr int kAnyCode = -1;
// The engine's transport failure (WebKitNetworkError's TRANSPORT), which
// carries no finer reason.
constexpr int kEngineTransportError = 300;

struct FailureRule {
  const char* domain;
  int code;
  LoadFailure failure;
};

// First match wins; anything not listed is Other.
const std::array kFailureRules{
    FailureRule{"g-resolver-error-quark", kAnyCode, LoadFailure::Network},
    FailureRule{"g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::Network},
    FailureRule{"g-io-error-quark", G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::Network},  // reset, broken pipe
    FailureRule{"g-io-error-quark", G_IO_ERROR_NOT_CONNECTED, LoadFailure::Network},
    FailureRule{"g-io-error-quark", G_IO_ERROR_PARTIAL_INPUT, LoadFailure::Network},  // cut off mid-answer
    FailureRule{"g-io-error-quark", G_IO_ERROR_TIMED_OUT, LoadFailure::Network},
    FailureRule{"g-io-error-quark", G_IO_ERROR_HOST_NOT_FOUND, LoadFailure::Network},
    FailureRule{"g-io-error-quark", G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::Network},
    FailureRule{"g-io-error-quark", G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::Network},
    FailureRule{"g-tls-error-quark", kAnyCode, LoadFailure::Security},
    FailureRule{"WebKitNetworkError", kEngineTransportError, LoadFailure::Network},
};

// `first` doubled `times` times, at most `longest`.
Duration doubled(Duration first, Duration longest, std::uint32_t times) {
  Duration delay = first;
  for (std::uint32_t i = 0; i < times && delay < longest; ++i) delay *= 2;
  return std::min(delay, longest);
}

}  // namespace

LoadFailure classifyLoadFailure(std::string_view domain, int code) {
  for (const auto& rule : kFailureRules)
    if (domain == rule.domain && (rule.code == kAnyCode || rule.code == code)) return rule.failure;
  return LoadFailure::Other;
}

Duration CrashBackoff::ended(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= kLoopWindow) ends_.pop_front();
  ends_.push_back(now);
  // A page that lived a whole window since it was loaded again is out of the loop.
  const bool stillLooping = step_ > 0 && reloadedAt_ && now - *reloadedAt_ < kLoopWindow;
  if (stillLooping)
    ++step_;
  else
    step_ = static_cast<int>(ends_.size()) >= kLoopEnds ? 1 : 0;
  if (step_ == 0) return Duration::zero();
  return doubled(kFirstDelay, kLongestDelay, static_cast<std::uint32_t>(step_ - 1));
}

std::optional<Duration> LoadRetry::failed(LoadFailure failure, bool windowShown) {
  if (failure != LoadFailure::Network) {
    pending_ = false;
    attempts_ = 0;
    return std::nullopt;
  }
  pending_ = true;
  const Duration delay = doubled(kFirstDelay, kLongestDelay, attempts_);
  ++attempts_;
  return windowShown ? delay : kLongestDelay;
}

}  // namespace trellune::recovery
