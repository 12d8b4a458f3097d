// The call-once completion: one call reaches the handler, a call from a
// thread other than the one that made it ends the process, and so does a
// second call or a dropped handler in the checked build.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/completion.hpp"

using namespace trellune;

TEST(Completion, ReachesTheHandlerOnceWhereverItTravelled) {
  int calls = 0;
  Completion<int> done([&](int value) { calls += value; });
  // Moved into a worker and back, as a handler's answer travels.
  std::thread([&] {
    Completion<int> moved = std::move(done);
    done = std::move(moved);
  }).join();
  done(1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(done.pending());
}

TEST(CompletionDeathTest, MisuseEndsTheCheckedBuildAndIsHarmlessElsewhere) {
  struct Misuse {
    const char* report;
    std::function<void(int& calls)> run;
  };
  const Misuse cases[] = {
      {"called twice",
       [](int& calls) {
         Completion<int> done([&](int value) { calls += value; });
         done(1);
         done(1);
       }},
      {"dropped without being called", [](int& calls) { Completion<int> done([&](int value) { calls += value; }); }},
      {"dropped without being called",
       [](int& calls) {
         Completion<int> done([&](int value) { calls += value; });
         done = Completion<int>([&](int value) { calls += value; });
         done(1);
       }},
  };
  for (const auto& misuse : cases) {
    SCOPED_TRACE(misuse.report);
    int calls = 0;
    if constexpr (kCompletionsChecked) {
      EXPECT_DEATH(misuse.run(calls), std::string("a completion handler was ") + misuse.report);
    } else {
      misuse.run(calls);
      EXPECT_LE(calls, 1) << "a second call must do nothing";
    }
  }
  // Abandoning on purpose is no misuse, nor a drop by an exception on its
  // way up (its catcher answers).
  Completion<int>([](int) {}).abandon();
  EXPECT_THROW(
      {
        Completion<int> done([](int) {});
        throw std::runtime_error("failed before answering");
      },
      std::runtime_error);
}

TEST(CompletionDeathTest, CalledOffItsThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Completion<int> done([](int) {});
        std::thread([&] { done(1); }).join();
      },
      "called off the thread that made it");
}
