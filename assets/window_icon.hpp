// The default window icon: raw RGBA pixels compiled into the executable, given
// to every window created without an icon of its own.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.hpp"

namespace trellune {

struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // rows top first, 4 bytes per pixel, no row padding
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Checks that the bytes hold exactly width x height RGBA pixels; the error
// text starts with "invalid icon".
Status validateIcon(const WindowIcon& icon);

// The built-in 32 x 32 icon; it lives as long as the process.
const WindowIcon& defaultWindowIcon();

namespace generated {
// Defined by the source that tools/gen_icon.cpp writes at build time.
WindowIcon defaultWindowIconPixels();
}  // namespace generated

}  // namespace trellune
