// When a page comes back by itself: crash-loop backoff, which failed loads
// retry, and the retry schedule, over times the tests choose.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/page_recovery.hpp"

namespace trellune::recovery {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Checks three separate pieces of the recovery logic: sorting a load error into a kind, choosing
// the delay after a web process ends, and scheduling retries of failed loads. None of them waits
// for real time; the crash times are passed in and the delays are plain return values, so a minute
// of backoff is tested instantly. Both schedules depend on the caller reporting back, with
// reloaded() after a crash delay and retrying() or committed() for a load. The tests make those
// calls in the order the logic relies on.
TEST(LoadFailure, OnlyNetworkReasonsRetryAndSecurityIsItsOwnKind) {
  struct Case {
    const char* name;
    const char* domain;
    int code;
    LoadFailure expected;
  };
  // The domain alone does not decide the outcome. Under the same I/O domain a timeout is a network
  // failure while a cancelled operation is not, and WebKitNetworkError is retried for code 300 but
  // not for 301 or 302. A known code under an unknown domain falls to Other.
  const std::vector<Case> cases{
      {"host not found", "g-resolver-error-quark", G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::Network},
      {"resolver temporarily failing", "g-resolver-error-quark", G_RESOLVER_ERROR_TEMPORARY_FAILURE,
       LoadFailure::Network},
      {"connection refused", "g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::Network},
      {"connection reset", "g-io-error-quark", G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::Network},
      {"timed out", "g-io-error-quark", G_IO_ERROR_TIMED_OUT, LoadFailure::Network},
      {"network unreachable", "g-io-error-quark", G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::Network},
      {"host unreachable", "g-io-error-quark", G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::Network},
      {"engine transport error", "WebKitNetworkError", 300, LoadFailure::Network},
      {"untrusted certificate", "g-tls-error-quark", G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::Security},
      {"TLS handshake", "g-tls-error-quark", G_TLS_ERROR_HANDSHAKE, LoadFailure::Security},
      {"load cancelled", "WebKitNetworkError", 302, LoadFailure::Other},
      {"unknown scheme", "WebKitNetworkError", 301, LoadFailure::Other},
      {"refused by policy", "WebKitPolicyError", 102, LoadFailure::Other},
      {"cancelled I/O", "g-io-error-quark", G_IO_ERROR_CANCELLED, LoadFailure::Other},
      {"permission denied", "g-io-error-quark", G_IO_ERROR_PERMISSION_DENIED, LoadFailure::Other},
      {"unknown domain", "some-other-quark", 39, LoadFailure::Other},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classifyLoadFailure(c.domain, c.code), c.expected) << c.name << ": " << c.domain << " " << c.code;
}

TEST(CrashBackoff, ReloadsAtOnceUntilALoopThenBacksOffUpToAMinute) {
  // Each row: seconds since the start at which the web process ends (the
  // page is loaded again right after the delay), and the delay expected.
  struct Step {
    double endsAt;
    milliseconds delay;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In the long case the end at 2 s is the third within a minute and gets 2 s, so the page reloads
  // at 4 and dies at 5, which gives 4 s, and so on until 64 is capped at 60. At 130 s the previous
  // end is 61 s back, yet the delay stays at 60 because the page lived only 1 s after its reload
  // at 129. In the recovering case it reloads at 9 and ends at 70, 61 s later, so the delay
  // returns to zero.
  const std::vector<Case> cases{
      {"a single crash reloads at once", {{0, seconds(0)}}},
      {"crashes far apart always reload at once", {{0, seconds(0)}, {61, seconds(0)}, {122, seconds(0)}}},
      {"the third end within a minute starts the backoff", {{0, seconds(0)}, {1, seconds(0)}, {2, seconds(2)}}},
      {"a page that keeps crashing on load waits 2, 4, 8 ... at most 60 s",
       {{0, seconds(0)},
        {1, seconds(0)},
        {2, seconds(2)},
        {5, seconds(4)},
        {10, seconds(8)},
        {19, seconds(16)},
        {36, seconds(32)},
        {69, seconds(60)},
        {130, seconds(60)},
        {191, seconds(60)}}},
      {"a page that lived a minute after its reload starts over",
       {{0, seconds(0)}, {1, seconds(0)}, {2, seconds(2)}, {5, seconds(4)}, {70, seconds(0)}}},
      {"two ends within a minute are not yet a loop", {{0, seconds(0)}, {59, seconds(0)}, {119, seconds(0)}}},
  };
  for (const auto& c : cases) {
    CrashBackoff backoff;
    // Starts 1000 s past the clock's zero point, so no event in a case falls on a
    // default-constructed time.
    const auto start = Clock::time_point{} + seconds(1000);
    for (const auto& step : c.steps) {
      const auto now = start + milliseconds(static_cast<long>(step.endsAt * 1000));
      const auto delay = backoff.ended(now);
      EXPECT_EQ(delay, step.delay) << c.name << ", end at " << step.endsAt << " s";
      // Reports the reload at the moment the delay runs out. The backoff measures how long a page
      // lived from this point, so leaving the call out would break the later steps.
      backoff.reloaded(now + delay);
    }
  }
}

TEST(LoadRetry, NetworkFailuresRetryOnADoublingScheduleUntilACommit) {
  LoadRetry retry;
  std::vector<long> delays;
  for (int i = 0; i < 7; ++i) {
    // value() throws if no retry is offered, so a missing retry fails the test instead of adding a
    // false number.
    delays.push_back(std::chrono::duration_cast<seconds>(retry.failed(LoadFailure::Network, true).value()).count());
    // Marks the waiting retry as started, so the next failure counts as the outcome of that
    // attempt.
    retry.retrying();
  }
  // The delay doubles from 5 to 40; the next step would be 80 and is held at 60 from then on.
  EXPECT_EQ(delays, (std::vector<long>{5, 10, 20, 40, 60, 60, 60}));

  retry.committed();
  EXPECT_FALSE(retry.pending());
  EXPECT_EQ(retry.failed(LoadFailure::Network, true), seconds(5)) << "a commit starts the schedule over";
}

TEST(LoadRetry, SecurityAndOtherFailuresAreNeverRetriedAndEndAWaitingRetry) {
  for (auto failure : {LoadFailure::Security, LoadFailure::Other}) {
    LoadRetry retry;
    // A network failure first leaves a retry waiting, so the second failure has something to
    // cancel.
    ASSERT_TRUE(retry.failed(LoadFailure::Network, true));
    EXPECT_EQ(retry.failed(failure, true), std::nullopt);
    EXPECT_FALSE(retry.pending());
    EXPECT_FALSE(retry.retryEarly(true)) << "the network coming back retries nothing";
  }
}

TEST(LoadRetry, AHiddenWindowWaitsTheSlowestStepAndNeverRetriesEarly) {
  LoadRetry retry;
  // The second argument says whether the window is visible. Hidden, even the first failure gets
  // the 60 s step and not the 5 s a visible window starts with.
  EXPECT_EQ(retry.failed(LoadFailure::Network, false), seconds(60));
  EXPECT_FALSE(retry.retryEarly(false));
  EXPECT_TRUE(retry.retryEarly(true)) << "once shown, the waiting retry may go at once";
  retry.retrying();
  // Once retrying() has been called no retry is waiting, so a second early request has to be
  // refused while the first attempt runs.
  EXPECT_FALSE(retry.retryEarly(true)) << "at most one attempt at a time";
}

}  // namespace
}  // namespace trellune::recovery
