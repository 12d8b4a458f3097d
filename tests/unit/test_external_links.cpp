// Which navigations leave a web view for another program, and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browsing/external_links.hpp"

namespace trellune {
namespace {

// Each row pairs an address with the scheme uriScheme must read from it and the kind schemeKind
// must give that scheme. Schemes come back in lower case, so MailTo reads as mailto and then sorts
// as Direct. A scheme is compared whole: https-evil begins like https yet lands in Asks. A leading
// digit, a blank before the colon or a missing colon means no scheme.
TEST(ExternalLinks, SchemesAreReadAndSortedByWhoShowsThem) {
  struct Case {
    const char* uri;
    std::optional<std::string> scheme;
    SchemeKind kind;
  };
  const std::vector<Case> cases{
      {"https://trellune.webapps.example/", "https", SchemeKind::Shown},
      {"HTTP://example.org/", "http", SchemeKind::Shown},
      {"about:blank", "about", SchemeKind::Shown},
      {"data:text/html,hi", "data", SchemeKind::Shown},
      {"blob:https://trellune.webapps.example/1", "blob", SchemeKind::Shown},
      {"trellune://localhost/robots.txt", "trellune", SchemeKind::Shown},
      {"ipc://localhost/plugin", "ipc", SchemeKind::Shown},
      {"MailTo:ann@example.org?subject=hi", "mailto", SchemeKind::Direct},
      {"tel:+33123456789", "tel", SchemeKind::Direct},
      {"sms:+33123456789", "sms", SchemeKind::Direct},
      {"callto:ann", "callto", SchemeKind::Direct},
      {"zoommtg://zoom.us/join", "zoommtg", SchemeKind::Asks},
      {"web+app:x", "web+app", SchemeKind::Asks},
      {"file:///etc/passwd", "file", SchemeKind::Asks},
      {"https-evil:x", "https-evil", SchemeKind::Asks},
      {"", std::nullopt, SchemeKind::Shown},
      {"1tel:x", std::nullopt, SchemeKind::Shown},
      {"no scheme here", std::nullopt, SchemeKind::Shown},
      {"mail to:x", std::nullopt, SchemeKind::Shown},
      {"mailto", std::nullopt, SchemeKind::Shown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uriScheme(c.uri), c.scheme) << c.uri;
    // Rows without a scheme have nothing to sort, so the kind written in them is a filler that is
    // not compared.
    if (c.scheme) {
      EXPECT_EQ(schemeKind(*c.scheme), c.kind) << c.uri;
    }
  }
}

// One view's story, step by step: a press of the user, a navigation, an
// answer to the question. Each navigation's outcome is checked in order.
struct Step {
  enum Kind { Press, Navigate, Answer, QuestionClosed } kind;
  std::string uri;         // Navigate; the scheme for Answer
  // Zero stands for a press without a time: two presses at 0 count as two, while two at 500 count
  // as one.
  std::uint32_t time = 0;  // Press
  bool gesture = true;
  bool redirect = false;
  bool open = false;  // Answer
  LinkOutcome expected = LinkOutcome::Show;
};

// Each press at its own time, unless one is given.
Step press(std::uint32_t time = 0) { return {.kind = Step::Press, .time = time}; }
Step go(std::string uri, LinkOutcome expected, bool gesture = true, bool redirect = false) {
  return {
      .kind = Step::Navigate, .uri = std::move(uri), .gesture = gesture, .redirect = redirect, .expected = expected};
}
// The scheme travels in uri, without a colon, because the Answer branch passes that field straight
// to answered.
Step answer(std::string scheme, bool open) { return {.kind = Step::Answer, .uri = std::move(scheme), .open = open}; }
Step closed() { return {Step::QuestionClosed}; }

// Plays each story in one view, main. A press is spent by the link it opens: after press(500) and
// an Open, a second press(500) leaves the next link Dropped, and press(501) lets it open. A
// dropped redirect does not spend the press, so the plain tel link right after it still gets Open.
TEST(ExternalLinks, TheUsersActionOpensOneLinkAndAnUnknownSchemeAsksFirst) {
  using O = LinkOutcome;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"web addresses are always shown",
       {go("https://trellune.webapps.example/next", O::Show, false),
        go("https://other.webapps.example/", O::Show, false, true), go("about:blank", O::Show)}},
      {"a mail link of the user opens at once", {press(), go("mailto:ann@example.org", O::Open)}},
      {"without the user's action nothing opens", {go("mailto:ann@example.org", O::Dropped, false)}},
      {"a redirect never opens, even in the user's action",
       {press(), go("tel:+331", O::Dropped, true, true), go("tel:+331", O::Open)}},
      {"one link per action, the next action opens the next",
       {press(), go("mailto:a@x", O::Open), go("mailto:b@x", O::Dropped), go("tel:1", O::Dropped), press(),
        go("tel:1", O::Open)}},
      {"a key handed back to the window is the same press",
       {press(500), go("mailto:a@x", O::Open), press(500), go("mailto:b@x", O::Dropped), press(501),
        go("mailto:b@x", O::Open)}},
      {"presses without a time each count", {press(), go("tel:1", O::Open), press(), go("tel:1", O::Open)}},
      {"a web address in between does not renew the action",
       {press(), go("sms:1", O::Open), go("https://trellune.webapps.example/", O::Show), go("sms:1", O::Dropped)}},
      {"an unknown scheme asks, and nothing else opens meanwhile",
       {press(), go("zoommtg:join", O::Ask), press(), go("mailto:a@x", O::Dropped), go("zoommtg:join", O::Dropped)}},
      {"an answer to open holds for its scheme only",
       {press(), go("zoommtg:join", O::Ask), answer("zoommtg", true), closed(), press(), go("zoommtg:again", O::Open),
        press(), go("steam:run", O::Ask)}},
      {"a refusal holds for its scheme",
       {press(), go("steam:run", O::Ask), answer("steam", false), closed(), press(), go("steam:run", O::Dropped),
        press(), go("mailto:a@x", O::Open)}},
      {"a question closed unanswered asks again",
       {press(), go("steam:run", O::Ask), closed(), press(), go("steam:run", O::Ask)}},
      {"a remembered answer still needs the user's action",
       {press(), go("steam:run", O::Ask), answer("steam", true), closed(), go("steam:run", O::Dropped, false)}},
  };
  for (const auto& c : cases) {
    // Presses, open questions and remembered answers live in this object, so a new one per case
    // keeps one story from deciding another's outcomes.
    ExternalLinks links;
    int index = 0;
    for (const auto& step : c.steps) {
      // Counts every step from 1, presses and answers included, so the number in a failure message
      // is the position in the case's list.
      ++index;
      switch (step.kind) {
        case Step::Press:
          links.userActed("main", step.time);
          break;
        case Step::Answer:
          // An answer names a scheme and no view, unlike a press or the closing of a question.
          links.answered(step.uri, step.open);
          break;
        case Step::QuestionClosed:
          // Closing is a step apart from answering: a close without an answer stores nothing, so
          // the same scheme asks again after the next press.
          links.questionClosed("main");
          break;
        case Step::Navigate: {
          const LinkDecision decided =
              links.decide("main", {.uri = step.uri, .userGesture = step.gesture, .redirect = step.redirect});
          EXPECT_EQ(decided.outcome, step.expected) << c.name << ", step " << index << " (" << step.uri << ")";
          if (decided.outcome == O::Dropped) {
            EXPECT_FALSE(decided.reason.empty()) << c.name << ", step " << index;
          }
          break;
        }
      }
    }
  }
}

TEST(ExternalLinks, ViewsHaveTheirOwnActionsButShareTheAnswers) {
  ExternalLinks links;
  links.userActed("main", 0);
  EXPECT_EQ(links.decide("main", {.uri = "steam:run", .userGesture = true}).outcome, LinkOutcome::Ask);
  // Another view's question and action are its own.
  links.userActed("other", 0);
  // The question is still open in main, where this link would be dropped, but the other view has
  // its own press and no question.
  EXPECT_EQ(links.decide("other", {.uri = "mailto:a@x", .userGesture = true}).outcome, LinkOutcome::Open);
  links.answered("steam", true);
  links.questionClosed("main");
  links.userActed("other", 0);
  // The answer was given to main's question, yet this view gets Open and not Ask, because answers
  // are kept by scheme.
  EXPECT_EQ(links.decide("other", {.uri = "steam:run", .userGesture = true}).outcome, LinkOutcome::Open);
  // A view made again under a gone one's label starts afresh.
  links.forget("main");
  links.userActed("main", 0);
  // Open rather than Ask shows that the answer for the scheme outlives forget.
  EXPECT_EQ(links.decide("main", {.uri = "steam:run", .userGesture = true}).outcome, LinkOutcome::Open);
}

}  // namespace
}  // namespace trellune
