// When a page may open a dialog it asks for: three cancels in a row close it
// for the document until the user acts in the page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "browsing/dialog_gate.hpp"

namespace trellune {
namespace {

using Verdict = DialogGate::Verdict;

// Runs `script` on one gate for the web view "main", word by word:
//   ?  the page asks and gets a dialog       x!  it is refused, and that is said
//   x  it is refused silently                c   the user cancels its dialog
//   s  the user accepts it                    a   the user acts in "main"
//   A  the user acts in another web view      d   "main" moves to a new document
//   o  a cancel arrives for the document before the current one
//   f  the web view goes (and comes back under the same label)
// Returns "" or the first word whose verdict differs.
std::string run(const std::string& script) {
  DialogGate gate;
  AskingDocument page{"main", 5};
  std::istringstream words(script);
  std::string word;
  int at = 0;
  while (words >> word) {
    ++at;
    const auto expect = [&](Verdict want) {
      return gate.ask(page) == want ? std::string() : "word " + std::to_string(at) + " (" + word + ")";
    };
    std::string wrong;
    if (word == "?")
      wrong = expect(Verdict::Ask);
    else if (word == "x!")
      wrong = expect(Verdict::RefuseFirst);
    else if (word == "x")
      wrong = expect(Verdict::Refuse);
    else if (word == "c")
      gate.cancelled(page);
    else if (word == "s")
      gate.accepted(page);
    else if (word == "a")
      gate.acted("main");
    else if (word == "A")
      gate.acted("other");
    else if (word == "d")
      ++page.document;
    else if (word == "o")
      gate.cancelled({"main", page.document - 1});
    else if (word == "f")
      gate.forget("main");
    else
      return "unknown word " + word;
    if (!wrong.empty()) return wrong;
  }
  return {};
}

TEST(DialogGate, ThreeCancelsInARowCloseItUntilTheUserActs) {
  struct Case {
    const char* what;
    const char* script;
  };
  const Case cases[] = {
      {"three cancels close it: one line, then silence", "? c ? c ? c x! x x"},
      {"two cancels do not", "c c ? ? ?"},
      {"an accepted dialog ends the row", "c c s c c ?"},
      {"an act opens it; the row goes on, so one more cancel closes it again", "c c c x! a ? ? c x! x a ?"},
      {"an act before the gate closed changes nothing", "c a c c x!"},
      {"an act in another web view does not open it", "c c c x! A x"},
      {"a new document starts afresh", "c c c x! d ? c c ?"},
      {"a late cancel of the document before changes nothing", "c c d o o o ? c c ? c x!"},
      {"a web view that went starts afresh", "c c c x! f ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.script), "") << c.what << ": " << c.script;
}

TEST(DialogGate, AnAskWithoutAWebViewAlwaysGetsTheDialog) {
  DialogGate gate;
  const AskingDocument none{"", 0};
  for (int i = 0; i < 5; ++i) gate.cancelled(none);
  EXPECT_EQ(gate.ask(none), Verdict::Ask);
}

}  // namespace
}  // namespace trellune
