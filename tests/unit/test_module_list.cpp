/*
 * Checks the order in which a ModuleList keeps its modules and the order in which it sets them up,
 * which can differ. add() stores a module and leaves its set-up for initialiseRemaining(), while
 * registerModule() sets it up at once and reports failure. The modules made here write their names
 * to a shared log as they are set up, so the tests can compare that log with the list.
 */
#include <gtest/gtest.h>

#include "bridge/module_list.hpp"

using namespace trellune;

namespace {

// The set-up function captures the name by value, so it stays valid when the module is moved into
// a list. It does not own the log: a log passed in must outlive the list, and null means no
// logging.
Module makeModule(const std::string& name, std::vector<std::string>* setupLog, bool setupFails = false) {
  Module m;
  m.name = name;
  m.setup = [name, setupLog, setupFails](const nlohmann::json& config) -> Status {
    EXPECT_TRUE(config.is_null()) << "modules are configured with JSON null";
    // Logged before the failure is returned, so a failed attempt would show up in the log as well.
    if (setupLog) setupLog->push_back(name);
    if (setupFails) return fail("no desktop bus");
    return okStatus();
  };
  return m;
}

}  // namespace

// "notification" is added first and so leads the names, but it waits for initialiseRemaining() and
// is set up last.
TEST(ModuleList, AddedModuleIsFirstButInitialisedAfterTheRegisteredOnes) {
  std::vector<std::string> log;
  ModuleList list;
  list.add(makeModule("notification", &log));
  EXPECT_TRUE(log.empty()) << "adding does not initialise";
  for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image", "menu"})
    ASSERT_TRUE(list.registerModule(makeModule(name, &log)).ok());
  ASSERT_TRUE(list.initialiseRemaining().ok());

  const std::vector<std::string> order{"notification", "path",      "event", "window", "webview",
                                       "app",          "resources", "image", "menu"};
  EXPECT_EQ(list.names(), order);
  const std::vector<std::string> initialised{"path",      "event", "window", "webview",     "app",
                                             "resources", "image", "menu",   "notification"};
  EXPECT_EQ(log, initialised);
  EXPECT_EQ(list.initialisationOrder(), initialised);

  log.clear();
  ASSERT_TRUE(list.initialiseRemaining().ok());
  EXPECT_TRUE(log.empty()) << "no module is set up twice";
}

// The replacement takes the old position, so "a" stays ahead of "b", and the script of the
// replaced module is gone from scripts(). A module without a script adds no entry there.
TEST(ModuleList, ASecondModuleOfTheSameNameReplacesTheFirstInPlace) {
  ModuleList list;
  Module first = makeModule("a", nullptr);
  first.script = "first";
  list.add(std::move(first));
  list.add(makeModule("b", nullptr));
  Module second = makeModule("a", nullptr);
  second.script = "second";
  list.add(std::move(second));
  EXPECT_EQ(list.names(), (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(list.find("a"), nullptr);
  EXPECT_EQ(list.find("a")->script, "second");
  EXPECT_EQ(list.scripts(), (std::vector<std::string>{"second"}));
}

// The error carries both the quoted module name and the reason from its set-up, and the module
// does not stay in the list.
TEST(ModuleList, AFailedSetUpNamesTheModuleAndStopsTheRegistration) {
  ModuleList list;
  auto status = list.registerModule(makeModule("path", nullptr, true));
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().contains("\"path\"")) << status.error();
  EXPECT_TRUE(status.error().contains("no desktop bus")) << status.error();
  EXPECT_EQ(list.find("path"), nullptr);
}

// The handlers can be null because nothing is invoked; the names alone cause the refusal.
TEST(ModuleList, ARepeatedCommandNameIsASetUpError) {
  Module m = makeModule("app", nullptr);
  m.commands.push_back({"version", nullptr});
  m.commands.push_back({"version", nullptr});
  ModuleList list;
  auto status = list.registerModule(std::move(m));
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().contains("duplicate command `version`")) << status.error();
}

// The move comes between the two kinds of set-up, so the new list must carry over both what has
// been set up and what is still waiting.
TEST(ModuleList, AMovedListKeepsItsModulesAndInitialisationOrder) {
  ModuleList list;
  list.add(makeModule("notification", nullptr));
  ASSERT_TRUE(list.registerModule(makeModule("path", nullptr)).ok());
  ModuleList moved(std::move(list));
  ASSERT_TRUE(moved.initialiseRemaining().ok());
  EXPECT_EQ(moved.names(), (std::vector<std::string>{"notification", "path"}));
  EXPECT_EQ(moved.initialisationOrder(), (std::vector<std::string>{"path", "notification"}));
}
