#include <gtest/gtest.h>

#include "bridge/event_listeners.hpp"

using namespace trellune;

TEST(EventListenerTable, AWindowEventReachesTheListenersWhoseTargetNamesTheWindow) {
  struct Row {
    const char* name;
    EventTarget target;
    bool reaches;
  };
  const std::vector<Row> rows{
      {"any target", {"Any", ""}, true},
      {"any target labelled main", {"AnyLabel", "main"}, true},
      {"the window main", {"Window", "main"}, true},
      {"the web view main", {"Webview", "main"}, true},
      {"the web view window main", {"WebviewWindow", "main"}, true},
      {"another label", {"Window", "other"}, false},
      {"label differing in case", {"AnyLabel", "Main"}, false},
      {"the application", {"App", ""}, false},
  };
  for (const auto& row : rows) {
    EventListenerTable table;
    table.add({7, "trellune://close-requested", row.target, "main", 42});
    EXPECT_EQ(table.listensOnWindow("trellune://close-requested", "main"), row.reaches) << row.name;
    EXPECT_FALSE(table.listensOnWindow("trellune://resize", "main")) << row.name << ": another event";
  }
}

TEST(EventListenerTable, AnUnlistenedListenerNoLongerCounts) {
  EventListenerTable table;
  table.add({1, "trellune://close-requested", {"Window", "main"}, "main", 10});
  table.add({2, "trellune://close-requested", {"Window", "main"}, "main", 11});
  table.remove("trellune://close-requested", 1);
  auto left = table.forWindow("trellune://close-requested", "main");
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].id, 2U);
  table.remove("trellune://resize", 2);  // the name must match too
  EXPECT_TRUE(table.listensOnWindow("trellune://close-requested", "main"));
  table.remove("trellune://close-requested", 2);
  EXPECT_FALSE(table.listensOnWindow("trellune://close-requested", "main"));
}
