/*
 * Checks that a compiled glob has to cover a whole label, letter case included, and that a
 * malformed character class is refused by GlobPattern::compile with a Parse error, before there is
 * anything to match with.
 */
#include <gtest/gtest.h>

#include "access/glob.hpp"
#include "tests/unit/error_kind.hpp"

namespace trellune {
namespace {

struct GlobCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

// The star also takes nothing, a slash or a leading dot, and a backslash is an ordinary character.
// A closing bracket placed first in a class, or right after its negation, is a member of it.
TEST(Glob, MatchesWholeLabelsCaseSensitively) {
  // One case a line, as the formatter would pack them in columns.
  // clang-format off
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "any/thing", true},
      {"m*n", "mn", true},
      {"m*n", "main", true},
      {"m*n", "mains", false},
      {"*a*b", "xaybzb", true},
      {"*a*b", "xaybzc", false},
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"?", "\xC3\xA9", true},  // one character, two bytes
      {"[mw]ain", "wain", true},
      {"[mw]ain", "rain", false},
      {"win[0-9]", "win7", true},
      {"win[0-9]", "wina", false},
      {"win[!0-9]", "wina", true},
      {"win[^0-9]", "win7", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"*/x", "a/b/x", true},
      {"*", ".hidden", true},
      {"a\\b", "a\\b", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + std::string(c.label));
    const auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob.ok()) << glob.error();
    EXPECT_EQ(glob->matches(c.label), c.matches);
  }
}

TEST(Glob, RefusesMalformedClasses) {
  // "[]" is refused by that same rule: its bracket counts as a member, which leaves the class
  // unclosed. "[z-a]" is closed, but its range runs backwards.
  for (std::string_view pattern : {"[abc", "main[", "[!", "[]", "[z-a]"}) {
    SCOPED_TRACE(pattern);
    const auto glob = GlobPattern::compile(pattern);
    ASSERT_FALSE(glob.ok());
    EXPECT_EQ(glob.errorKind(), ErrorKind::Parse) << glob.error();
  }
}

}  // namespace
}  // namespace trellune
