// The theme the window takes from what the desktop says: the portal's
// colour scheme, the variable that forces a theme, and the toolkit's own
// settings. The shell sets the toolkit's dark preference to the result, so
// the web view and every dialog show the same.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "window/desktop_theme.hpp"

namespace trellune {
namespace {

TEST(DesktopTheme, TheForcedThemeThenThePortalThenTheToolkitDecide) {
  struct Case {
    const char* name;
    ThemeInputs in;
    Theme expected;
  };
  constexpr auto none = std::nullopt;
  const auto D = Theme::Dark;
  const auto L = Theme::Light;
  const std::vector<Case> cases{
      // portal, GTK_THEME, toolkit's dark preference, toolkit's theme name
      {"nothing said", {none, "", false, "Adwaita"}, L},
      {"portal dark", {1U, "", false, "Adwaita"}, D},
      {"portal light over the toolkit's dark preference", {2U, "", true, "Adwaita"}, L},
      {"portal without preference keeps the toolkit's dark", {0U, "", true, "Adwaita"}, D},
      {"portal without preference keeps the toolkit's light", {0U, "", false, "Adwaita"}, L},
      {"unknown portal value counts as none", {7U, "", true, "Adwaita"}, D},
      {"no portal, toolkit prefers dark", {none, "", true, "Adwaita"}, D},
      {"dark-named theme is dark whatever the portal", {2U, "", false, "Harbour-dark"}, D},
      {"dark-named theme in capitals", {none, "", false, "Harbour-Dark"}, D},
      {"a name merely containing dark", {none, "", false, "darkness"}, L},
      {"a name that is only the suffix", {none, "", false, "-dark"}, D},
      {"forced dark variant over a light portal", {2U, "Adwaita:dark", false, "Adwaita"}, D},
      {"forced dark variant without portal", {none, "Adwaita:dark", false, "Adwaita"}, D},
      {"forced theme without variant over a dark portal", {1U, "Adwaita", false, "Adwaita"}, L},
      {"forced theme without variant over the toolkit's dark", {none, "Adwaita", true, "Adwaita"}, L},
      {"forced theme over a dark-named toolkit theme", {none, "Adwaita", false, "Adwaita-dark"}, L},
      {"forced dark-named theme", {2U, "Adwaita-dark", false, "Adwaita"}, D},
      {"forced light variant", {1U, "Adwaita:light", true, "Adwaita"}, L},
      {"variant names are exact", {none, "Adwaita:Dark", false, "Adwaita"}, L},
      {"the last colon splits name and variant", {none, "odd:name:dark", false, "Adwaita"}, D},
      {"an empty variant", {1U, "Adwaita:", false, "Adwaita"}, L},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopTheme(c.in), c.expected) << c.name;
}

}  // namespace
}  // namespace trellune
