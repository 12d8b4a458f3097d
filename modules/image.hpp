// The `image` command module and the shell-side image it creates: RGBA
// pixels with their size, held in a resource table under a resource id.
#pragma once

#include <cstdint>
#include <memory>

#include "base/result.hpp"
#include "bridge/command.hpp"
#include "bridge/module.hpp"
#include "bridge/resource_table.hpp"

namespace trellune {

class ImageResource : public Resource {
 public:
  // Fails unless `rgba` holds exactly width × height × 4 bytes and neither
  // dimension is zero.
  static Result<std::shared_ptr<ImageResource>> create(Bytes rgba, std::uint32_t width, std::uint32_t height);

  const Bytes& rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // Only create() can name the key, so every image has been checked.
  class Validated {
    friend class ImageResource;
    Validated() = default;
  };
  ImageResource(Validated, Bytes rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}

 private:
  Bytes rgba_;
  std::uint32_t width_;
  std::uint32_t height_;
};

Module imageModule();

}  // namespace trellune
