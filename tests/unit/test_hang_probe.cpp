// Whether a page that listens for close requests is hung: the probe's
// deadline, a request while one is pending, script dialogs pausing it, and
// the engine's own report, over times the tests choose; and what a close
// request leads to.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "recovery/close_request.hpp"
#include "recovery/hang_probe.hpp"

namespace trellune::recovery {
namespace {

using State = HangProbe::State;
using OnClose = HangProbe::OnClose;

// What can happen to a probe during a case. run() turns a value into one probe call; Answer and
// Unresponsive pass no time, because those calls take none, while the other four pass the step's
// time.
enum class Event { Close, Answer, DialogShown, DialogClosed, Unresponsive, Timer };

// One row of a timeline. The steps of a case act on the same probe, so a row relies on the state
// that the rows before it left behind, and the times of a case run forwards.
struct Step {
  double at;  // seconds since the start
  Event event;
  // What the call returned: "ask", "wait", "close" for a close request,
  // "hung" or "-" for a timer or the engine's report; "" for the others.
  std::string returns;
  State after;
  // Compared in whole milliseconds, so 0.001 is the finest value a row can tell apart. In these
  // cases a deadline runs in the state Probing; rows that end in Idle, Paused, Answered or Hung
  // leave this empty.
  std::optional<double> remaining;  // seconds; none when no deadline runs
};

// Applies one event and folds the differing results, an OnClose, a bool or nothing, into one text,
// so that a table can list them in a single column.
std::string run(HangProbe& probe, Event event, HangProbe::Clock::time_point now) {
  switch (event) {
    case Event::Close:
      switch (probe.closeRequested(now)) {
        case OnClose::Ask:
          return "ask";
        case OnClose::Wait:
          return "wait";
        case OnClose::Close:
          return "close";
      }
      // Reached when closeRequested() yields a value with no case above. No row expects "?", so
      // such a value fails the test.
      return "?";
    case Event::Answer:
      probe.answered();
      return "";
    case Event::DialogShown:
      probe.dialogShown(now);
      return "";
    case Event::DialogClosed:
      probe.dialogClosed(now);
      return "";
    case Event::Unresponsive:
      return probe.unresponsive() ? "hung" : "-";
    case Event::Timer:
      return probe.expired(now) ? "hung" : "-";
  }
  return "?";
}

// A request starts a deadline of 5 s, and reaching it exactly counts as hung: the timer at 4.999 s
// finds nothing, the one at 5 s does. Hung is final in these cases, as neither a late answer nor a
// further request leaves that state.
TEST(HangProbe, FindsAPageHungOnlyWhenItDoesNotAnswerInTimeOutsideADialog) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const auto E = Event::Close;
  // The dialog cases rest on arithmetic. A dialog shown at 1 s leaves 5 - 1 = 4 s, so its close at
  // 60 s puts the deadline at 64 s. One shown at 4.9 s leaves 0.1 s, but the page gets 3 s from
  // the close at 10 s, hence hung at 13 s. When the dialog comes before the request, no time has
  // been used, and the close at 10 s starts the full 5 s.
  const std::vector<Case> cases{
      {"a page that answers keeps its window; the next request asks again",
       {{0, E, "ask", State::Probing, 5},
        {0.1, Event::Answer, "", State::Answered, {}},
        {5, Event::Timer, "-", State::Answered, {}},
        {6, E, "ask", State::Probing, 5},
        {6.2, Event::Answer, "", State::Answered, {}}}},
      {"no answer by the deadline: hung, every later request closes, a late answer changes nothing",
       {{0, E, "ask", State::Probing, 5},
        {4.999, Event::Timer, "-", State::Probing, 0.001},
        {5, Event::Timer, "hung", State::Hung, {}},
        {5.5, Event::Answer, "", State::Hung, {}},
        {6, E, "close", State::Hung, {}}}},
      {"requests while a probe is pending do not restart it",
       {{0, E, "ask", State::Probing, 5},
        {3, E, "wait", State::Probing, 2},
        {4.5, E, "wait", State::Probing, 0.5},
        {5, Event::Timer, "hung", State::Hung, {}}}},
      {"a dialog pauses the deadline, and its close gives back what was left",
       {{0, E, "ask", State::Probing, 5},
        {1, Event::DialogShown, "", State::Paused, {}},
        {5, Event::Timer, "-", State::Paused, {}},
        {20, E, "wait", State::Paused, {}},
        {60, Event::DialogClosed, "", State::Probing, 4},
        {63.9, Event::Timer, "-", State::Probing, 0.1},
        {64, Event::Timer, "hung", State::Hung, {}}}},
      {"a page that answers once its dialog closed keeps its window",
       {{0, E, "ask", State::Probing, 5},
        {1, Event::DialogShown, "", State::Paused, {}},
        {30, Event::DialogClosed, "", State::Probing, 4},
        {30.1, Event::Answer, "", State::Answered, {}},
        {40, Event::Timer, "-", State::Answered, {}}}},
      {"a dialog shown near the deadline leaves the page the time to answer after it",
       {{0, E, "ask", State::Probing, 5},
        {4.9, Event::DialogShown, "", State::Paused, {}},
        {10, Event::DialogClosed, "", State::Probing, 3},
        {12.9, Event::Timer, "-", State::Probing, 0.1},
        {13, Event::Timer, "hung", State::Hung, {}}}},
      {"a dialog shown before the request: the probe starts paused",
       {{0, Event::DialogShown, "", State::Idle, {}},
        {1, E, "ask", State::Paused, {}},
        {9, Event::Timer, "-", State::Paused, {}},
        {10, Event::DialogClosed, "", State::Probing, 5},
        {10.5, Event::Answer, "", State::Answered, {}}}},
      {"the engine's report makes a pending probe hung, but not while a dialog shows",
       {{0, E, "ask", State::Probing, 5},
        {1, Event::DialogShown, "", State::Paused, {}},
        {2, Event::Unresponsive, "-", State::Paused, {}},
        {3, Event::DialogClosed, "", State::Probing, 4},
        {3.5, Event::Unresponsive, "hung", State::Hung, {}},
        {4, E, "close", State::Hung, {}}}},
      {"the engine's report at the request closes at once",
       {{0, Event::Unresponsive, "hung", State::Hung, {}}, {0, E, "close", State::Hung, {}}}},
  };
  // An hour past the clock's epoch, so that a step at 0 s differs from a default-constructed time
  // point.
  const auto start = HangProbe::Clock::time_point{} + std::chrono::hours(1);
  for (const auto& c : cases) {
    HangProbe probe;
    for (const auto& step : c.steps) {
      // Rounded to the nearest tick, not cut off: a decimal such as 4.999 has no exact binary form
      // and could otherwise land one tick early, which matters right at a deadline.
      const auto now = start + std::chrono::round<HangProbe::Duration>(std::chrono::duration<double>(step.at));
      const std::string where = std::string(c.name) + ", at " + std::to_string(step.at) + " s";
      EXPECT_EQ(run(probe, step.event, now), step.returns) << where;
      EXPECT_EQ(probe.state(), step.after) << where;
      const auto remaining = probe.remaining(now);
      // Presence is compared on its own, because the check of the amount below is skipped when
      // either side is empty.
      EXPECT_EQ(remaining.has_value(), step.remaining.has_value()) << where;
      if (remaining && step.remaining) {
        EXPECT_EQ(remaining->count(), std::llround(*step.remaining * 1000)) << where;
      }
    }
  }
}

// A page is asked when it listens and is not known to be hung. Watching it for a hang also needs a
// known web view; without one the request is handed over unwatched.
TEST(CloseRequest, OnlyAPageThatListensAndIsNotHungKeepsItsWindow) {
  struct Row {
    const char* what;
    PageAtClose page;
    CloseAction action;
  };
  const Row rows[] = {
      {"nothing listens", {.listens = false, .known = true, .hung = false}, CloseAction::Close},
      {"nothing listens, the page is hung", {.listens = false, .known = true, .hung = true}, CloseAction::Close},
      {"the page listens", {.listens = true, .known = true, .hung = false}, CloseAction::HandToPageAndWatch},
      {"the page listens but is hung", {.listens = true, .known = true, .hung = true}, CloseAction::Close},
      {"a listener, no web view known", {.listens = true, .known = false, .hung = false}, CloseAction::HandToPage},
  };
  // Compared as integers, so that a mismatch prints as plain numbers.
  for (const auto& row : rows)
    EXPECT_EQ(static_cast<int>(decideClose(row.page)), static_cast<int>(row.action)) << row.what;
}

}  // namespace
}  // namespace trellune::recovery
