// What a browser view does with keys and mouse buttons, and what its find
// bar shows of the engine's answers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "browsing/find_state.hpp"
#include "browsing/view_keys.hpp"

namespace trellune {
namespace {

KeyPress key(std::uint32_t keysym, std::string_view modifiers = "") {
  return KeyPress{.keysym = keysym,
                  .control = modifiers.find('c') != std::string_view::npos,
                  .shift = modifiers.find('s') != std::string_view::npos,
                  .alt = modifiers.find('a') != std::string_view::npos,
                  .super = modifiers.find('w') != std::string_view::npos};
}

// Modifiers: c Ctrl, s Shift, a Alt, w the logo key.
TEST(ViewKeys, OnlyTheBrowserKeysActAndOnlyWithTheirOwnModifiers) {
  struct Case {
    const char* name;
    KeyPress key;
    bool findBarOpen;
    ViewAction before;
    ViewAction after;
    ViewAction inFindBar;
  };
  using A = ViewAction;
  const std::vector<Case> cases{
      {"F5", key(keysym::kF5), false, A::None, A::Reload, A::None},
      {"Ctrl+R", key('r', "c"), false, A::None, A::Reload, A::None},
      {"Ctrl+R with Caps Lock", key('R', "c"), false, A::None, A::Reload, A::None},
      {"Ctrl+Shift+R", key('R', "cs"), false, A::None, A::ReloadBypassingCache, A::None},
      {"Ctrl+F", key('f', "c"), false, A::None, A::OpenFind, A::None},
      {"Ctrl+P", key('p', "c"), false, A::None, A::Print, A::None},
      {"Ctrl+P with Caps Lock", key('P', "c"), false, A::None, A::Print, A::None},
      {"Ctrl+P with the find bar open", key('p', "c"), true, A::None, A::Print, A::None},
      {"Ctrl+Shift+P", key('P', "cs"), false, A::None, A::None, A::None},
      {"Ctrl+Alt+P", key('p', "ca"), false, A::None, A::None, A::None},
      {"P alone", key('p'), false, A::None, A::None, A::None},
      {"F11", key(keysym::kF11), false, A::None, A::ToggleFullscreen, A::None},
      {"F11 with the find bar open", key(keysym::kF11), true, A::None, A::ToggleFullscreen, A::None},
      {"Shift+F11", key(keysym::kF11, "s"), false, A::None, A::None, A::None},
      {"Ctrl+F11", key(keysym::kF11, "c"), false, A::None, A::None, A::None},
      {"Alt+F11", key(keysym::kF11, "a"), false, A::None, A::None, A::None},
      {"logo+F11", key(keysym::kF11, "w"), false, A::None, A::None, A::None},
      {"Alt+Left", key(keysym::kLeft, "a"), false, A::Back, A::None, A::None},
      {"Alt+Right", key(keysym::kRight, "a"), false, A::Forward, A::None, A::None},
      {"Left alone", key(keysym::kLeft), false, A::None, A::None, A::None},
      {"Ctrl+Alt+Left", key(keysym::kLeft, "ca"), false, A::None, A::None, A::None},
      {"Shift+Alt+Right", key(keysym::kRight, "sa"), false, A::None, A::None, A::None},
      {"Shift+F5", key(keysym::kF5, "s"), false, A::None, A::None, A::None},
      {"Ctrl+F5", key(keysym::kF5, "c"), false, A::None, A::None, A::None},
      {"Ctrl+Alt+R", key('r', "ca"), false, A::None, A::None, A::None},
      {"logo+R", key('r', "cw"), false, A::None, A::None, A::None},
      {"R alone", key('r'), false, A::None, A::None, A::None},
      {"Ctrl+Shift+F", key('F', "cs"), false, A::None, A::None, A::None},
      {"Ctrl+plus (no zoom)", key('+', "c"), false, A::None, A::None, A::None},
      {"Ctrl+Shift+I (no developer tools)", key('I', "cs"), false, A::None, A::None, A::None},
      {"Ctrl+N (no new window)", key('n', "c"), false, A::None, A::None, A::None},
      {"F3 with the bar closed", key(keysym::kF3), false, A::None, A::None, A::FindNext},
      {"F3 with the bar open", key(keysym::kF3), true, A::None, A::FindNext, A::FindNext},
      {"Shift+F3 with the bar open", key(keysym::kF3, "s"), true, A::None, A::FindPrevious, A::FindPrevious},
      {"Ctrl+G with the bar open", key('g', "c"), true, A::None, A::FindNext, A::FindNext},
      {"Ctrl+Shift+G with the bar open", key('G', "cs"), true, A::None, A::FindPrevious, A::FindPrevious},
      {"Ctrl+G with the bar closed", key('g', "c"), false, A::None, A::None, A::FindNext},
      {"Enter", key(keysym::kReturn), true, A::None, A::None, A::FindNext},
      {"Shift+Enter", key(keysym::kReturn, "s"), true, A::None, A::None, A::FindPrevious},
      {"keypad Enter", key(keysym::kKeypadEnter), true, A::None, A::None, A::FindNext},
      {"Ctrl+Enter", key(keysym::kReturn, "c"), true, A::None, A::None, A::None},
      {"Escape", key(keysym::kEscape), true, A::None, A::None, A::CloseFind},
      {"Shift+Escape", key(keysym::kEscape, "s"), true, A::None, A::None, A::None},
      {"a letter in the find bar", key('g'), true, A::None, A::None, A::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyBeforePage(c.key), c.before) << c.name << ", before the page";
    EXPECT_EQ(keyAfterPage(c.key, c.findBarOpen), c.after) << c.name << ", after the page";
    EXPECT_EQ(keyInFindBar(c.key), c.inFindBar) << c.name << ", in the find bar";
  }
}

TEST(ViewKeys, ALetterOfANonLatinLayoutIsReadAsTheLatinLetterOfItsKey) {
  constexpr std::uint32_t kCyrillicKa = 0x6cb;  // the key of R on a Russian layout
  constexpr std::uint32_t kGreekRho = 0x7f1;
  struct Case {
    const char* name;
    std::uint32_t keysym;
    std::vector<std::uint32_t> elsewhere;
    std::uint32_t read;
  };
  const Case cases[] = {
      {"Cyrillic, with a Latin layout too", kCyrillicKa, {kCyrillicKa, 'r'}, 'r'},
      {"Greek, the Latin layout first", kGreekRho, {'r', kGreekRho}, 'r'},
      {"Cyrillic with no Latin layout: itself", kCyrillicKa, {kCyrillicKa}, kCyrillicKa},
      {"a Latin letter: itself", 'f', {'a'}, 'f'},
      {"Latin-1 (e acute): itself", 0xe9, {'2'}, 0xe9},
      {"a function key: itself", keysym::kF5, {'x'}, keysym::kF5},
      {"the same key gives a digit elsewhere: itself", kCyrillicKa, {'5'}, kCyrillicKa},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(latinKeysym(c.keysym, c.elsewhere.data(), c.elsewhere.size()), c.read) << c.name;
  }
  const KeyPress ctrlKa{.keysym = latinKeysym(kCyrillicKa, cases[0].elsewhere.data(), 2), .control = true};
  EXPECT_EQ(keyAfterPage(ctrlKa, false), ViewAction::Reload);
}

TEST(ViewKeys, TheMouseBackAndForwardButtonsOnly) {
  EXPECT_EQ(mouseButton(8), ViewAction::Back);
  EXPECT_EQ(mouseButton(9), ViewAction::Forward);
  for (unsigned other : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u}) EXPECT_EQ(mouseButton(other), ViewAction::None) << other;
}

TEST(FindState, TheBarShowsTheEngineAnswersForTheCurrentText) {
  struct Step {
    const char* event;
    unsigned total = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    FindState::Phase phase;
    bool noMatch;
    std::string english;
    std::string french;
  };
  using P = FindState::Phase;
  const std::vector<Case> cases{
      {"nothing typed", {}, P::Idle, false, "", ""},
      {"typed, no answer yet", {{"typed"}}, P::Searching, false, "", ""},
      {"found, not counted yet", {{"typed"}, {"found"}}, P::Found, false, "", ""},
      {"one match", {{"typed"}, {"found"}, {"counted", 1}}, P::Found, false, "1 match", "1 occurrence"},
      {"three matches", {{"typed"}, {"found"}, {"counted", 3}}, P::Found, false, "3 matches", "3 occurrences"},
      {"exactly the maximum",
       {{"typed"}, {"found"}, {"counted", 1000}},
       P::Found,
       false,
       "1000 matches",
       "1000 occurrences"},
      {"past the maximum",
       {{"typed"}, {"found"}, {"counted", UINT_MAX}},
       P::Found,
       false,
       "More than 1000 matches",
       "Plus de 1000 occurrences"},
      {"not found", {{"typed"}, {"notFound"}}, P::NotFound, true, "No matches", "Aucune occurrence"},
      {"counted none", {{"typed"}, {"counted", 0}}, P::NotFound, true, "No matches", "Aucune occurrence"},
      {"a new text forgets the old count",
       {{"typed"}, {"found"}, {"counted", 3}, {"typed"}},
       P::Searching,
       false,
       "",
       ""},
      {"a new text leaves the no-match state", {{"typed"}, {"notFound"}, {"typed"}}, P::Searching, false, "", ""},
      {"the text emptied", {{"typed"}, {"found"}, {"counted", 2}, {"emptied"}}, P::Idle, false, "", ""},
      {"ended by a new document", {{"typed"}, {"notFound"}, {"ended"}}, P::Idle, false, "", ""},
      {"an answer after the end is ignored",
       {{"typed"}, {"ended"}, {"found"}, {"counted", 4}, {"notFound"}},
       P::Idle,
       false,
       "",
       ""},
  };
  for (const auto& c : cases) {
    FindState state(1000);
    for (const auto& step : c.steps) {
      const std::string event = step.event;
      if (event == "typed") state.typed("word");
      if (event == "emptied") state.typed("");
      if (event == "found") state.found();
      if (event == "notFound") state.notFound();
      if (event == "counted") state.counted(step.total);
      if (event == "ended") state.ended();
    }
    EXPECT_EQ(state.phase(), c.phase) << c.name;
    EXPECT_EQ(state.noMatch(), c.noMatch) << c.name;
    EXPECT_EQ(state.statusText(""), c.english) << c.name;
    EXPECT_EQ(state.statusText("fr"), c.french) << c.name;
  }
}

TEST(FindState, TheTextIsKeptWhenTheSearchEnds) {
  FindState state(10);
  state.typed("needle");
  state.ended();
  EXPECT_EQ(state.text(), "needle");
  EXPECT_FALSE(state.searching());
}

}  // namespace
}  // namespace trellune
