// The `image` and `resources` modules: images live in the invoking web
// view's resource table until closed.
#include <gtest/gtest.h>

#include <string>

#include "bridge/runtime.hpp"
#include "modules/image.hpp"
#include "modules/resources.hpp"
#include "tests/unit/module_harness.hpp"

namespace trellune {
namespace {

using Json = nlohmann::json;

// One runtime serves all the calls of a test, so an image made by one call can be found by the
// next. Each test gets a new fixture and starts with empty tables.
class ImageModules : public ::testing::Test {
 protected:
  // JSON arguments travel as text, as they do from the page.
  CommandReply call(const Module& module, std::string_view command, InvocationBody body,
                    std::string_view webview = "main") {
    return testing::callCommand(module, command, std::move(body), runtime, webview);
  }
  CommandReply image(std::string_view command, InvocationBody body, std::string_view webview = "main") {
    return call(images, command, std::move(body), webview);
  }
  // Failed replies carry their message as a JSON string, so this reads errors as well as results.
  static Json value(const CommandReply& reply) { return Json::parse(reply.json); }

  ShellRuntime runtime{kIdentity};
  Module images = imageModule();
  Module resources = resourcesModule();
};

// Follows one image from creation to close. Two pixels of 4 bytes each make the 8 bytes of a 2 x 1
// image, and they differ from one another so that a changed order would show.
TEST_F(ImageModules, NewSizeRgbaCloseCycle) {
  const Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8};
  auto created = image("new", Json{{"rgba", pixels}, {"width", 2}, {"height", 1}});
  ASSERT_FALSE(created.failed()) << created.json;
  const auto rid = value(created).get<std::uint32_t>();

  auto size = image("size", Json{{"rid", rid}});
  EXPECT_EQ(value(size), (Json{{"width", 2}, {"height", 1}}));
  auto rgba = image("rgba", Json{{"rid", rid}});
  // Pixels come back as raw bytes, not as a JSON array, so they are compared directly and not
  // through value().
  EXPECT_EQ(rgba.kind, CommandReply::Kind::Bytes);
  EXPECT_EQ(rgba.bytes, pixels);

  // Another web view of the window does not see this web view's image.
  auto elsewhere = call(resources, "close", Json{{"rid", rid}}, "other");
  EXPECT_EQ(value(elsewhere), "The resource id " + std::to_string(rid) + " is invalid.");

  auto closed = call(resources, "close", Json{{"rid", rid}});
  // The failed close from the other web view must have left the image in place, or this one would
  // fail.
  ASSERT_FALSE(closed.failed()) << closed.json;
  EXPECT_EQ(value(closed), nullptr);

  const std::string invalid = "The resource id " + std::to_string(rid) + " is invalid.";
  for (const char* command : {"size", "rgba"}) {
    auto gone = image(command, Json{{"rid", rid}});
    EXPECT_TRUE(gone.failed()) << command;
    EXPECT_EQ(value(gone), invalid) << command;
  }
  // Closing is not repeatable: the id is gone after the first time and gives the same error as one
  // that was never handed out.
  auto again = call(resources, "close", Json{{"rid", rid}});
  EXPECT_TRUE(again.failed());
  EXPECT_EQ(value(again), invalid);
}

// Equal images still get ids of their own. A close from a web view also finds resources held by
// its window and by the application, which is checked through the table sizes afterwards.
TEST_F(ImageModules, IdsAreFreshAndCloseSearchesWindowThenApplication) {
  auto first = value(image("new", Json{{"rgba", Bytes(4, 0)}, {"width", 1}, {"height", 1}})).get<std::uint32_t>();
  auto second = value(image("new", Json{{"rgba", Bytes(4, 0)}, {"width", 1}, {"height", 1}})).get<std::uint32_t>();
  EXPECT_NE(first, second);

  // Ids come from the same runtime for all the tables, so an id names one resource whichever table
  // holds it.
  auto inWindow = runtime.resources().nextId();
  runtime.resources().window("main").insert(inWindow, std::make_shared<Resource>());
  auto inApp = runtime.resources().nextId();
  runtime.resources().app().insert(inApp, std::make_shared<Resource>());
  for (auto rid : {inWindow, inApp}) EXPECT_FALSE(call(resources, "close", Json{{"rid", rid}}).failed()) << rid;
  EXPECT_EQ(runtime.resources().window("main").size(), 0u);
  EXPECT_EQ(runtime.resources().app().size(), 0u);

  // A resource that is not an image is not answered as one.
  auto menuLike = runtime.resources().nextId();
  // The id is present in the right table, but holds a plain Resource. The image command reports it
  // just like an unknown id.
  runtime.resources().webview("main").insert(menuLike, std::make_shared<Resource>());
  EXPECT_EQ(value(image("size", Json{{"rid", menuLike}})),
            "The resource id " + std::to_string(menuLike) + " is invalid.");
}

// An image needs exactly width x height x 4 bytes, so for 1 x 1 both 3 and 8 bytes are refused. A
// zero side has its own message, ahead of the length check.
TEST_F(ImageModules, RejectsBadArguments) {
  // For the largest sides the product is about 2 to the power 66, more than 64 bits can hold; the
  // size must be refused without wrapping round, and the message names the factors instead of the
  // product. The value 256 is an integer but no byte, so it fails as an argument before any size
  // is looked at.
  const std::pair<Json, std::string> rows[] = {
      {Json{{"rgba", Bytes(3, 0)}, {"width", 1}, {"height", 1}},
       "image rgba has 3 bytes, but width 1 x height 1 x 4 bytes are required"},
      {Json{{"rgba", Bytes(8, 0)}, {"width", 1}, {"height", 1}},
       "image rgba has 8 bytes, but width 1 x height 1 x 4 bytes are required"},
      {Json{{"rgba", Bytes(8, 0)}, {"width", 3}, {"height", 0}}, "image width and height must be greater than zero"},
      {Json{{"rgba", Bytes(16, 0)}, {"width", 4294967295u}, {"height", 4294967295u}},
       "image rgba has 16 bytes, but width 4294967295 x height 4294967295 x 4 bytes are required"},
      {Json{{"rgba", {1, 256, 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid type: sequence, expected a sequence of bytes"},
      {Json{{"rgba", Bytes(4, 0)}, {"height", 1}},
       "invalid args `width` for command `new`: command new missing required key width"},
      {Json{{"rgba", Bytes(4, 0)}, {"width", -1}, {"height", 1}},
       "invalid args `width` for command `new`: invalid type: integer `-1`, expected u32"},
  };
  for (const auto& [args, text] : rows) {
    auto reply = image("new", args);
    EXPECT_TRUE(reply.failed()) << args.dump();
    EXPECT_EQ(value(reply), text) << args.dump();
  }
  EXPECT_EQ(runtime.resources().webview("main").size(), 0u) << "a rejected image is not stored";

  // A raw body has no keys, so the command cannot look up `rid` and says so.
  auto raw = image("size", Bytes{1});
  EXPECT_EQ(value(raw),
            "invalid args `rid` for command `size`: command size expected a value for key rid but the IPC call used a "
            "bytes payload");
  // Digits in a string are not converted to a number.
  auto badRid = call(resources, "close", Json{{"rid", "7"}});
  EXPECT_EQ(value(badRid), "invalid args `rid` for command `close`: invalid type: string \"7\", expected u32");
}

// Well-formed arguments, an empty object and raw bytes all get the same answer, so the arguments
// play no part in it.
TEST_F(ImageModules, DecodingCommandsAlwaysFailNamingThemselves) {
  for (const char* command : {"from_bytes", "from_path"}) {
    for (const InvocationBody& body : {InvocationBody{Json{{"bytes", {137, 80, 78, 71}}, {"path", "/tmp/a.png"}}},
                                       InvocationBody{Json::object()}, InvocationBody{Bytes{1, 2}}}) {
      auto reply = image(command, body);
      EXPECT_TRUE(reply.failed());
      EXPECT_EQ(value(reply), "image " + std::string(command) +
                                  " is only supported when ICO or PNG image support is enabled in the build");
    }
  }
}

// The names are compared in table order, so adding, removing or moving a command shows up here.
TEST_F(ImageModules, TablesHoldTheFiveAndOneCommands) {
  ASSERT_TRUE(images.checkTable());
  ASSERT_TRUE(resources.checkTable());
  std::vector<std::string> names;
  for (const auto& entry : images.commands) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"new", "from_bytes", "from_path", "rgba", "size"}));
  ASSERT_EQ(resources.commands.size(), 1u);
  EXPECT_EQ(resources.commands[0].name, "close");
  EXPECT_EQ(resources.name, "resources");
  EXPECT_EQ(images.name, "image");
}

}  // namespace
}  // namespace trellune
