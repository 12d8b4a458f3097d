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
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3+", "1.2.3-01",
                           "1.2.3-a..b", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.-3", "18446744073709551616.0.0",
                           "1.2.3-a_b"})
    EXPECT_FALSE(SemVer::parse(text).ok()) << '"' << text << '"';
}

TEST(Settings, HoldTheProductsValues) {
  EXPECT_EQ(kIdentity.productName, "Trellune");
  EXPECT_EQ(kIdentity.version, "0.1.0");
  EXPECT_EQ(kIdentity.identifier, "fr.trellune.desktop");
  EXPECT_EQ(kIdentity.packageName, "orvandel-desktop");

  ASSERT_EQ(kSettings.windows.size(), 1U);
  const WindowSpec& w = kSettings.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Trellune");
  EXPECT_EQ(w.url, "https://trellune.webapps.example/");
  EXPECT_EQ(w.width, 1360);
  EXPECT_EQ(w.height, 860);
  EXPECT_EQ(w.minWidth, 960);
  EXPECT_EQ(w.minHeight, 600);
  EXPECT_FALSE(w.maxWidth || w.maxHeight || w.x || w.y);
  EXPECT_TRUE(w.create && w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations);
  EXPECT_TRUE(w.focus && w.visible && w.dragDropEnabled);
  EXPECT_FALSE(w.zoomHotkeysEnabled || w.incognito || w.fullscreen || w.maximized || w.transparent);
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(w.userAgent.has_value());

  EXPECT_TRUE(kSettings.pageBridgeGlobal);
  EXPECT_FALSE(kSettings.gtkApplicationId);
  EXPECT_FALSE(kSettings.security.freezePrototype);
  EXPECT_FALSE(kSettings.security.assetProtocolEnabled);
  EXPECT_FALSE(kSettings.security.contentSecurityPolicy.has_value());
  EXPECT_EQ(kSettings.security.pattern, "brownfield");
  EXPECT_EQ(kSettings.localContentDir, "../public");
  const std::array<std::string_view, 4> icons{"icons/32x32.png", "icons/128x128.png", "icons/icon.png",
                                              "icons/icon.ico"};
  EXPECT_EQ(kSettings.packaging.icons, icons);
}

TEST(ShellContext, BuildsFromTheBuiltInValues) {
  auto context = buildShellContext();
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(context->version.toString(), "0.1.0");
  EXPECT_EQ(context->windowUrl, "https://trellune.webapps.example/");
  EXPECT_EQ(context->defaultIcon.width, 32U);
  EXPECT_EQ(context->defaultIcon.rgba.size(), 4096U);
  EXPECT_EQ(context->pattern, "brownfield");
}
