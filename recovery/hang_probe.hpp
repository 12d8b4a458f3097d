// Whether a page that listens for close requests can still answer one. A
// close request starts a probe (the caller asks the page for a no-op answer
// in a script world of its own); a page that has not answered by the
// deadline is hung, and its window closes as if nothing listened. The time
// the page shows a script dialog does not count: it then waits for the user.
// Plain decisions over times the caller passes in; no clock, no GLib.
#pragma once

#include <chrono>
#include <optional>

namespace trellune::recovery {

class HangProbe {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = std::chrono::milliseconds;

  // How long a page has to answer; more than the 3 s the engine gives a
  // page to answer input.
  static constexpr Duration kDeadline = std::chrono::seconds(5);
  // After a script dialog closes, the page has at least this long again
  // (the user just answered it; it may still have the probe to run).
  static constexpr Duration kAfterDialog = std::chrono::seconds(3);

  enum class State {
    Idle,      // nothing asked yet
    Probing,   // a probe waits for the page, its deadline running
    Paused,    // a probe waits while the page shows a script dialog
    Answered,  // the last probe was answered
    Hung,      // a probe was not answered in time, or the engine says so: final
  };

  // What a close request leads to.
  enum class OnClose {
    Ask,    // a new probe starts: the caller asks the page
    Wait,   // a probe is pending already; it goes on, not restarted
    Close,  // the page is hung: close as if nothing listened
  };

  OnClose closeRequested(Clock::time_point now);
  // The page answered the pending probe (an answer after the deadline
  // changes nothing).
  void answered();
  // The page shows, or no longer shows, a script dialog.
  void dialogShown(Clock::time_point now);
  void dialogClosed(Clock::time_point now);
  // The engine reports the page's process as not responding: true when that
  // makes the page hung (not while it shows a dialog).
  bool unresponsive();
  // The caller's timer for remaining() went off at `now`: true when the
  // page has just been found hung.
  bool expired(Clock::time_point now);

  // How long the pending probe still has, while its deadline runs; none
  // when no deadline runs (no probe pending, or paused by a dialog).
  std::optional<Duration> remaining(Clock::time_point now) const;
  State state() const;

 private:
  enum class Phase { Idle, Probing, Answered, Hung };

  Phase phase_ = Phase::Idle;
  bool dialog_ = false;
  Clock::time_point deadline_{};  // while probing without a dialog
  Duration left_{};               // while probing with a dialog shown
};

}  // namespace trellune::recovery
