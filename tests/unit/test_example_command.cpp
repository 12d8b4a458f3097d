// The worked example of docs/adding-a-command.md, built and run: the module
// row and the unit test below are the page's, and the last test checks that
// every C++ block of the page is a piece of this file, so the page cannot
// show code that does not compile.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "bridge/module.hpp"
#include "bridge/runtime.hpp"
#include "config/settings.hpp"
#include "tests/unit/module_harness.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// The app module as the page leaves it: the row before the example, and the
// example. (modules/app.hpp is not included: this is the page's module.)
Module appModule() {
  return Module{
      .name = "app",
      .commands =
          {
              {"supports_multiple_windows", syncHandler([](const CommandCall&) { return CommandReply::ok(true); })},
              {"example", syncHandler([](const CommandCall& call) -> CommandReply {
                 TRELLUNE_TRY(auto word, call.arg<std::string>("word"));
                 return CommandReply::ok(word + " from " + std::string(call.runtime.identity().productName));
               })},
          },
      .notImplementedHere = {},
      .script = {},
      .setup = {},
  };
}

TEST(AppModule, ExampleAnswersTheWordWithTheProductName) {
  auto module = appModule();
  ShellRuntime runtime(kIdentity);
  auto reply = testing::callCommand(module, "example", Json{{"word", "hello"}}, runtime);
  ASSERT_EQ(reply.kind, CommandReply::Kind::Json) << reply.json;
  EXPECT_EQ(Json::parse(reply.json), "hello from Trellune");

  reply = testing::callCommand(module, "example", Json::object(), runtime);
  ASSERT_TRUE(reply.failed());
  EXPECT_EQ(Json::parse(reply.json),
            "invalid args `word` for command `example`: command example missing required key word");
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AddingACommandPage, EveryCppBlockIsPartOfThisFile) {
  const std::string page = fileText(TRELLUNE_SOURCE_DIR "/docs/adding-a-command.md");
  const std::string source = fileText(TRELLUNE_SOURCE_DIR "/tests/unit/test_example_command.cpp");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(source.empty());
  const std::string open = "```cpp\n";
  int blocks = 0;
  for (auto at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    const auto end = page.find("```", at);
    ASSERT_NE(end, std::string::npos) << "an unclosed block";
    const std::string block = page.substr(at, end - at);
    EXPECT_NE(source.find(block), std::string::npos) << "this block of the page is not in this file:\n" << block;
    ++blocks;
  }
  EXPECT_GE(blocks, 2) << "the page shows the row and the unit test";
}

}  // namespace
}  // namespace trellune
