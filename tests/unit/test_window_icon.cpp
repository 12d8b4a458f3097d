// The built-in window icon and the validity rules for any window icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assets/window_icon.hpp"

namespace trellune {
namespace {

// Checks the built-in icon's size, opacity and colours, then runs validateIcon over a table of
// buffer lengths and dimensions. Colours are compared as 0xRRGGBB with alpha left out, the form
// that rgbAt builds from the raw bytes.
constexpr std::uint32_t kNavy = 0x0b0814;

// Bytes 0x0b, 0x08, 0x14 give 0x0b0814. There is no bounds check, so the caller must know that the
// buffer holds the pixel.
std::uint32_t rgbAt(const WindowIcon& icon, std::size_t pixel) {
  const std::uint8_t* p = icon.rgba.data() + pixel * 4;
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

TEST(DefaultWindowIcon, Is32By32RawRgbaAndValid) {
  const WindowIcon& icon = defaultWindowIcon();
  EXPECT_EQ(icon.width, 32U);
  EXPECT_EQ(icon.height, 32U);
  EXPECT_EQ(icon.rgba.size(), 4096U);
  const Status valid = validateIcon(icon);
  EXPECT_TRUE(valid.ok()) << valid.error();
}

TEST(DefaultWindowIcon, IsOpaqueOnANavyBackdrop) {
  const WindowIcon& icon = defaultWindowIcon();
  ASSERT_EQ(icon.rgba.size(), 4096U);
  std::map<std::uint32_t, int> counts;
  for (std::size_t pixel = 0; pixel < std::size_t{32} * 32; ++pixel) {
    EXPECT_EQ(icon.rgba[pixel * 4 + 3], 255) << "pixel " << pixel << " is not fully opaque";
    ++counts[rgbAt(icon, pixel)];
  }
  const auto top =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_EQ(top->first, kNavy) << "the most frequent colour should be the backdrop";
  EXPECT_EQ(rgbAt(icon, 0), kNavy) << "the top-left pixel should be the dark navy backdrop";
  EXPECT_GT(counts.size(), 2U) << "the glyph should be drawn over the backdrop";
}

TEST(ValidateIcon, AcceptsOnlyWholeMatchingPixelBuffers) {
  const std::vector<std::uint8_t> bytes(64, 0xff);
  struct Case {
    const char* name;
    std::size_t size;
    std::uint32_t width;
    std::uint32_t height;
    bool valid;
  };
  const std::array cases{
      Case{"exact 4x4", 64, 4, 4, true},       Case{"exact 1x1", 4, 1, 1, true},
      Case{"exact 2x8", 64, 2, 8, true},       Case{"too few bytes", 60, 4, 4, false},
      Case{"too many bytes", 64, 3, 4, false}, Case{"not a multiple of 4", 63, 4, 4, false},
      Case{"zero width", 0, 0, 4, false},      Case{"zero height", 0, 4, 0, false},
      Case{"empty", 0, 0, 0, false},           Case{"dimensions that overflow", 4, 0xffffffffU, 0xffffffffU, false},
  };
  for (const Case& c : cases) {
    const Status status = validateIcon(WindowIcon{{bytes.data(), c.size}, c.width, c.height});
    EXPECT_EQ(status.ok(), c.valid) << c.name;
    if (!status.ok()) {
      EXPECT_TRUE(status.error().contains("invalid icon")) << c.name << ": " << status.error();
    }
  }
}

}  // namespace
}  // namespace trellune
