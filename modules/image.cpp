/*
 * Stores RGBA images that the page hands over and reads them back by resource id. newImage passes
 * the pixels through ImageResource::create, which checks them, and puts the result in the calling
 * web view's table; rgba and size find it again through imageArg.
 */
#include "modules/image.hpp"

#include <string>

#include "bridge/runtime.hpp"
#include "modules/resources.hpp"

namespace trellune {

Result<std::shared_ptr<ImageResource>> ImageResource::create(Bytes rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return fail("image width and height must be greater than zero");
  // Compared by division so that no product can overflow.
  const std::size_t size = rgba.size();
  // For 2 x 3 pixels, 24 bytes pass: 24 / 4 is 6, 6 % 2 is 0 and 6 / 2 is 3. With 28 bytes, 7 % 2
  // is 1 and the image is refused. The zero check above keeps these divisions defined.
  const bool fits = size % 4 == 0 && (size / 4) % width == 0 && size / 4 / width == height;
  if (!fits) {
    return fail("image rgba has " + std::to_string(size) + " bytes, but width " + std::to_string(width) + " x height " +
                std::to_string(height) + " x 4 bytes are required");
  }
  return std::make_shared<ImageResource>(Validated{}, std::move(rgba), width, height);
}

namespace {

// The image named by the call's `rid`, or the reply that explains why none.
Result<std::shared_ptr<ImageResource>> imageArg(const CommandCall& call) {
  TRELLUNE_TRY(auto rid, call.arg<std::uint32_t>("rid"));
  // The cast gives null for an id of another kind of resource, so that case gets the same text as
  // an unknown id.
  auto image =
      std::dynamic_pointer_cast<ImageResource>(call.runtime.resources().find(rid, call.windowLabel, call.webviewLabel));
  if (!image) return fail(invalidResourceText(rid));
  return image;
}

CommandReply newImage(const CommandCall& call) {
  TRELLUNE_TRY(auto rgba, call.arg<Bytes>("rgba"));
  TRELLUNE_TRY(auto width, call.arg<std::uint32_t>("width"));
  TRELLUNE_TRY(auto height, call.arg<std::uint32_t>("height"));
  TRELLUNE_TRY(auto image, ImageResource::create(std::move(rgba), width, height));
  auto& resources = call.runtime.resources();
  // The id is taken only once the image has passed its check, so a refused call uses none up.
  const auto rid = resources.nextId();
  resources.webview(call.webviewLabel).insert(rid, std::move(image));
  return CommandReply::ok(rid);
}

CommandReply rgba(const CommandCall& call) {
  TRELLUNE_TRY(auto image, imageArg(call));
  return CommandReply::okBytes(image->rgba());
}

CommandReply size(const CommandCall& call) {
  TRELLUNE_TRY(auto image, imageArg(call));
  return CommandReply::ok(nlohmann::ordered_json{{"width", image->width()}, {"height", image->height()}});
}

CommandHandler unsupported(std::string_view command) {
  std::string text =
      "image " + std::string(command) + " is only supported when ICO or PNG image support is enabled in the build";
  // The text is captured by value because the handler outlives this call.
  return syncHandler([text](const CommandCall&) { return CommandReply::error(text); });
}

}  // namespace

Module imageModule() {
  return Module{
      .name = "image",
      .commands =
          {
              {"new", syncHandler(newImage)},
              {"from_bytes", unsupported("from_bytes")},
              {"from_path", unsupported("from_path")},
              {"rgba", syncHandler(rgba)},
              {"size", syncHandler(size)},
          },
      .script = {},
      .setup = {},
  };
}

}  // namespace trellune
