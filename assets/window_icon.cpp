/*
 * Checks that an icon's byte count fits its dimensions, and hands out one shared default icon,
 * built on first use.
 */
#include "assets/window_icon.hpp"

#include <string>

namespace trellune {

Status validateIcon(const WindowIcon& icon) {
  const std::uint64_t size = icon.rgba.size();
  if (size % 4 != 0) {
    return fail("invalid icon: the pixel buffer length " + std::to_string(size) + " is not a multiple of 4");
  }
  if (icon.width < 1 || icon.height < 1) {
    return fail("invalid icon: width and height must be at least 1");
  }
  // Compared without multiplying, so huge dimensions cannot overflow.
  const std::uint64_t pixels = size / 4;
  // For 4096 bytes and 32x32, pixels is 1024, with remainder 0 and quotient 32, so it passes. The
  // check for zero above keeps the division defined.
  if (pixels % icon.width != 0 || pixels / icon.width != icon.height) {
    return fail("invalid icon: " + std::to_string(size) + " bytes do not hold " + std::to_string(icon.width) + "x" +
                std::to_string(icon.height) + " RGBA pixels");
  }
  return okStatus();
}

const WindowIcon& defaultWindowIcon() {
  static const WindowIcon icon = generated::defaultWindowIconPixels();
  return icon;
}

}  // namespace trellune
