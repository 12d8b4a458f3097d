// When a web view's page comes back by itself: after its web process ended
// (at once, then more and more slowly while it keeps ending), and after a
// main-frame load failed for a network reason (later, or when the network
// returns). Plain decisions over times the caller passes in; no clock, no
// GLib, no engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace trellune::recovery {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::milliseconds;

// Why a main-frame load failed, as far as retrying goes.
enum class LoadFailure {
  Network,   // host not found, refused, reset, timed out, network down: may succeed later
  Security,  // a TLS or certificate failure: a decision, never retried by itself
  Other,     // cancelled, refused by policy, unknown scheme, anything else
};

// Classifies the engine's error by its domain name and code.
LoadFailure classifyLoadFailure(std::string_view domain, int code);

// Reloads after the web process ended: at once, until it has ended
// kLoopEnds times within kLoopWindow; from then on after 2, 4, 8 ... at most
// 60 s, until a page has lived kLoopWindow since it was loaded again.
class CrashBackoff {
 public:
  static constexpr int kLoopEnds = 3;
  static constexpr Duration kLoopWindow = std::chrono::seconds(60);
  static constexpr Duration kFirstDelay = std::chrono::seconds(2);
  static constexpr Duration kLongestDelay = std::chrono::seconds(60);

  // The web process ended at `now`: how long to wait before loading the
  // page again (zero: at once).
  Duration ended(Clock::time_point now);
  // The page was loaded again at `now`.
  void reloaded(Clock::time_point now) { reloadedAt_ = now; }

 private:
  std::deque<Clock::time_point> ends_;  // within the last kLoopWindow
  std::optional<Clock::time_point> reloadedAt_;
  int step_ = 0;  // 0: not in a loop; n: the n-th delay of the schedule
};

// Retries a main-frame load that failed for a network reason: after 5 s,
// doubling up to 60 s, or at once when the network comes back; never for
// another kind of failure; nothing once a load commits. While the window is
// hidden or minimised, only the slowest step and no early retry.
class LoadRetry {
 public:
  static constexpr Duration kFirstDelay = std::chrono::seconds(5);
  static constexpr Duration kLongestDelay = std::chrono::seconds(60);

  // A main-frame load failed: the delay before the next attempt, or none.
  std::optional<Duration> failed(LoadFailure failure, bool windowShown);
  // A document committed: retrying stops and the schedule starts over.
  void committed() {
    pending_ = false;
    attempts_ = 0;
  }
  // Whether a retry waits now.
  bool pending() const { return pending_; }
  // Whether to retry at once: the network came back, or the window was
  // shown again, while a retry waits.
  bool retryEarly(bool windowShown) const { return pending_ && windowShown; }
  // The waiting retry starts (the caller loads the page).
  void retrying() { pending_ = false; }

 private:
  bool pending_ = false;
  std::uint32_t attempts_ = 0;
};

}  // namespace trellune::recovery
