// The call-once completion: one call reaches the handler, and a call from a
// thread other than the one that made it ends the process.
#include <gtest/gtest.h>

#include <thread>

#include "base/completion.hpp"

using namespace trellune;

TEST(Completion, ReachesTheHandlerOnceWhereverItTravelled) {
  int calls = 0;
  Completion<int> done([&](int value) { calls += value; });
  // Moved into a worker and back, as a handler's answer travels.
  std::thread([&] { Completion<int> moved = std::move(done); done = std::move(moved); }).join();
  done(1);
  done(1);
  EXPECT_EQ(calls, 1) << "a second call must do nothing";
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
