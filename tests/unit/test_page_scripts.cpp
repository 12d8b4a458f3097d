// The page scripts as the shell hands them out: identifiers written in at
// build time, run-time values written as JSON string literals.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/page_scripts.hpp"
#include "config/identifiers.hpp"

namespace trellune::scripts {
namespace {

// Builds the page scripts and searches their text; no script is run. The tests check that
// placeholders are gone, that the identifiers come out as the shared constants spell them, and
// that run-time values arrive as properly escaped JSON literals. Two helpers support this: one
// counts occurrences without overlap, the other cuts a literal out of a script and parses it back
// to the original value.
std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The script literal that follows `prefix` in `text`, parsed as JSON.
std::string literalAfter(std::string_view text, std::string_view prefix, std::string_view end) {
  // A missing prefix returns a marker text, so the caller's comparison fails with a readable value
  // instead of a parse error.
  const auto start = text.find(prefix);
  if (start == std::string_view::npos) return "<prefix not found>";
  const auto from = start + prefix.size();
  // The literal ends at the first `end` after the prefix, so a test value must not contain that
  // text itself. If `end` is missing, the rest of the script is taken and the JSON parse throws.
  const auto to = text.find(end, from);
  return nlohmann::json::parse(text.substr(from, to - from)).get<std::string>();
}

TEST(PageScripts, EveryScriptIsFinishedAndNamesItsIdentifiers) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    std::vector<std::string> mustContain;
  };
  // The table stores functions and not finished texts: builders without arguments go in directly,
  // the others are wrapped in a lambda that supplies sample values. Most expected parts come from
  // the shared identifier constants, so renaming one there needs no edit here.
  const Case cases[] = {
      {"transport shim", transportShim, {"'ipc'", "handlers['" + std::string(ids::kIpcHandler) + "']"}},
      {"bootstrap", bootstrap, {std::string(ids::kPresenceFlag), std::string(ids::kInternals), "plugins: {}"}},
      {"transport",
       [] { return transport("k"); },
       {std::string(ids::kInvokeKeyHeader), std::string(ids::kCallbackHeader), std::string(ids::kErrorHeader),
        std::string(ids::kResponseHeader), std::string(ids::kInvokeKeyField), std::string(ids::kToIpcKey),
        "'ipc://localhost/'"}},
      {"metadata", [] { return metadata("main", "main"); }, {"currentWindow", "currentWebview"}},
      {"core bridge",
       coreBridge,
       {std::string(ids::kPatternProperty), "'brownfield'", "__internal_unstable_listeners_function_id__",
        "__internal_unstable_listeners_object_id__"}},
      {"path module", pathModuleScript, {"sep: '/'", "delimiter: ':'"}},
      {"event module", eventModuleScript, {std::string(ids::kEventInternals), "unregisterListener"}},
      {"window module",
       windowModuleScript,
       {std::string(ids::kDragRegionAttribute), "plugin:window|internal_toggle_maximize"}},
      {"core page API",
       [] { return bridgeScripts().at(0).text; },
       {std::string(ids::kGlobal), std::string(ids::kToIpcKey),
        "plugin:app|" + std::string(ids::kShellVersionCommand)}},
      {"notification page API", [] { return bridgeScripts().at(1).text; }, {std::string(ids::kGlobal)}},
  };
  for (const auto& c : cases) {
    const std::string text = c.text();
    // Applied to the finished text, so a placeholder that was misspelled in a script or never
    // given a value shows up here.
    EXPECT_EQ(text.find("@@"), std::string::npos) << c.name << ": a placeholder was left in the text";
    EXPECT_NE(text.find("'use strict'"), std::string::npos) << c.name << ": expected strict mode";
    for (const auto& part : c.mustContain)
      EXPECT_NE(text.find(part), std::string::npos) << c.name << ": expected to contain " << part;
  }
}

TEST(PageScripts, InvokeKeyIsOneEscapedLiteralInTheTransport) {
  const struct {
    const char* name;
    std::string key;
    std::string expectedLiteral;
  } cases[] = {
      {"Z85 text", "rq0]a@&ht-Bd+6xsT}/Y", R"("rq0]a@&ht-Bd+6xsT}/Y")"},
      {"quotes and backslashes", "a\"b\\c'd", R"("a\"b\\c'd")"},
      {"line breaks and separators",
       "a\nb\xE2\x80\xA8"
       "c",
       R"("a\nb\u2028c")"},
      {"invalid UTF-8", "a\xFF", R"("a\ufffd")"},
      {"looks like a placeholder", "'@@INVOKE_KEY@@'", R"("'@@INVOKE_KEY@@'")"},
  };
  for (const auto& c : cases) {
    const std::string text = transport(c.key);
    // Exactly one occurrence means the key is written in one place and not repeated elsewhere in
    // the script.
    EXPECT_EQ(countOf(text, c.expectedLiteral), 1u) << c.name << ": expected the key once as " << c.expectedLiteral;
    EXPECT_NE(text.find("const INVOKE_KEY = " + c.expectedLiteral + ";"), std::string::npos)
        << c.name << ": expected the key in the closure constant";
  }
}

TEST(PageScripts, LabelsRoundTripAsJsonLiterals) {
  // The label holds a quote and ends in a backslash. Written raw, the quote would end the literal
  // early and the backslash would escape the closing one.
  const std::string window = "main\"</script>\\";
  // The bytes E2 80 A9 are U+2029, a paragraph separator, which has to appear in the script as an
  // escape.
  const std::string webview = "view \xE2\x80\xA9 two";
  const std::string text = metadata(window, webview);
  EXPECT_EQ(literalAfter(text, "currentWindow: Object.freeze({ label: ", " })"), window);
  EXPECT_EQ(literalAfter(text, "currentWebview: Object.freeze({ label: ", " })"), webview);
  // E2 is the first byte of that separator in UTF-8. The search covers the whole script, so the
  // script's own text may not contain the byte either.
  EXPECT_EQ(text.find('\xE2'), std::string::npos) << "non-ASCII label text should be escaped";
}

TEST(PageScripts, BridgeScriptsAreTheCoreApiThenNotificationsForTheTopFrame) {
  const auto scripts = bridgeScripts();
  // Has to stop the test on a mismatch, because the lines below index both entries. The order
  // matters to the table above as well, which picks its scripts by position.
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].sourceName, "scripts/core_api.js");
  EXPECT_EQ(scripts[1].sourceName, "scripts/notification_api.js");
  for (const auto& script : scripts) EXPECT_TRUE(script.topFrameOnly) << script.sourceName;
}

}  // namespace
}  // namespace trellune::scripts
