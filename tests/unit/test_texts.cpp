// The shell's own texts: the desktop's languages from GLib's locale names,
// the catalogue they pick, the lookup in it, and placeholders.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/locale_names.hpp"
#include "base/texts.hpp"

namespace trellune {
namespace {

TEST(LanguageNames, StripCodesetAndModifierDropCAndKeepTheFirstOfEach) {
  struct Case {
    const char* name;
    std::vector<std::string_view> glibNames;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"LANG=fr_FR.UTF-8 with its variants", {"fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr", "C"}, {"fr_FR", "fr"}},
      {"a modifier as well",
       {"ca_ES.UTF-8@valencia", "ca_ES@valencia", "ca_ES.UTF-8", "ca_ES", "ca@valencia", "ca", "C"},
       {"ca_ES", "ca"}},
      {"LANGUAGE lists two", {"de_AT", "de", "en_GB", "en", "C"}, {"de_AT", "de", "en_GB", "en"}},
      {"nothing set", {"C"}, {}},
      {"the C locale with a codeset", {"C.UTF-8", "C"}, {}},
      {"POSIX", {"POSIX", "C"}, {}},
      {"a name repeated later keeps its first place", {"fr", "en", "fr_FR", "fr"}, {"fr", "en", "fr_FR"}},
      {"an empty name", {"", "it"}, {"it"}},
  };
  for (const auto& c : cases) EXPECT_EQ(languageNames(c.glibNames), c.expected) << c.name;
}

TEST(LanguageNames, DesktopLanguagesFollowTheEnvironmentInGLibsOrder) {
  g_setenv("LANGUAGE", "", TRUE);
  g_setenv("LC_ALL", "", TRUE);
  g_setenv("LC_MESSAGES", "", TRUE);
  g_setenv("LANG", "fr_CA.UTF-8", TRUE);
  EXPECT_EQ(desktopLanguages(), (std::vector<std::string>{"fr_CA", "fr"}));
  g_setenv("LANGUAGE", "de:fr", TRUE);
  EXPECT_EQ(desktopLanguages(), (std::vector<std::string>{"de", "fr"}));
  g_setenv("LANGUAGE", "", TRUE);
  g_setenv("LC_ALL", "C.UTF-8", TRUE);
  EXPECT_EQ(desktopLanguages(), std::vector<std::string>{});
}

TEST(Texts, TheFirstLanguageWithACatalogueOrEnglishPicksTheCatalogue) {
  struct Case {
    const char* name;
    std::vector<std::string> languages;
    std::string_view expected;
  };
  const std::vector<Case> cases{
      {"French of France", {"fr_FR", "fr"}, "fr"},
      {"French of Canada", {"fr_CA", "fr"}, "fr"},
      {"German first, then French", {"de_DE", "de", "fr"}, "fr"},
      {"English before French", {"en_GB", "en", "fr"}, ""},
      {"a language without a catalogue", {"de_DE", "de"}, ""},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(catalogueLanguage(c.languages), c.expected) << c.name;
}

TEST(Texts, FrenchHasTheTextsOtherLanguagesGetTheEnglishAndAnUnknownIdIsItself) {
  EXPECT_EQ(textIn("fr", "No matches"), "Aucune occurrence");
  EXPECT_EQ(textIn("fr", "Save File"), "Enregistrer le fichier");
  EXPECT_EQ(textIn("", "No matches"), "No matches");
  EXPECT_EQ(textIn("de", "No matches"), "No matches");
  EXPECT_EQ(textIn("fr", "A text no catalogue has"), "A text no catalogue has");
  EXPECT_EQ(textIn("fr", ""), "");
}

TEST(Texts, FillTextReplacesNumberedPlaceholdersInTheirOrder) {
  struct Case {
    const char* name;
    std::string_view pattern;
    std::vector<std::string_view> args;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"one", "{0} matches", {"3"}, "3 matches"},
      {"two in another order", "{1} in {0}", {"folder", "file"}, "file in folder"},
      {"one used twice", "{0} and {0}", {"x"}, "x and x"},
      {"without its argument", "{0} of {1}", {"a"}, "a of {1}"},
      {"not a number", "{a} {0}", {"b"}, "{a} b"},
      {"unclosed", "{0", {"x"}, "{0"},
      {"empty braces", "{}", {"x"}, "{}"},
      {"an argument with braces stays as it is", "{0}", {"{1}"}, "{1}"},
      {"two digits", "{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
  };
  for (const auto& c : cases) {
    std::string out;
    switch (c.args.size()) {  // fillText takes an initializer list
      case 1:
        out = fillText(c.pattern, {c.args[0]});
        break;
      case 2:
        out = fillText(c.pattern, {c.args[0], c.args[1]});
        break;
      default:
        out = fillText(c.pattern, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5], c.args[6],
                                   c.args[7], c.args[8], c.args[9], c.args[10]});
    }
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace trellune
