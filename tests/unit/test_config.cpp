#include <gtest/gtest.h>

#include "config/identifiers.hpp"
#include "config/semver.hpp"
#include "config/settings.hpp"
#include "src/shell_context.hpp"

using namespace trellune;

TEST(SemVer, ParsesValidVersions) {
  struct Row {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  // 18446744073709551615 is the largest 64-bit number; the refused list below holds the next one
  // up, which must fail instead of overflowing.
  for (const auto& row : std::initializer_list<Row>{
           {"0.1.0", 0, 1, 0, "", ""},
           {"1.2.3-alpha.1", 1, 2, 3, "alpha.1", ""},
           {"1.2.3+build.5", 1, 2, 3, "", "build.5"},
           {"10.20.30-rc.1+001", 10, 20, 30, "rc.1", "001"},
           {"18446744073709551615.0.0", 18446744073709551615ULL, 0, 0, "", ""},
       }) {
    auto v = SemVer::parse(row.text);
    ASSERT_TRUE(v.ok()) << row.text << ": " << v.error();
    EXPECT_EQ(v->major, row.major) << row.text;
    EXPECT_EQ(v->minor, row.minor) << row.text;
    EXPECT_EQ(v->patch, row.patch) << row.text;
    EXPECT_EQ(v->preRelease, row.pre) << row.text;
    EXPECT_EQ(v->build, row.build) << row.text;
    EXPECT_EQ(v->toString(), row.text);
  }
}

TEST(SemVer, RefusesInvalidVersions) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
                           "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.-3", "18446744073709551616.0.0", "1.2.3-a_b"})
    EXPECT_FALSE(SemVer::parse(text).ok()) << '"' << text << '"';
}

TEST(ShellContext, BuildsFromTheBuiltInValues) {
  auto context = buildShellContext();
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(context->defaultIcon.width, 32U);
  // 32 by 32 pixels at four bytes each make 4096 bytes.
  EXPECT_EQ(context->defaultIcon.rgba.size(), 4096U);
}
