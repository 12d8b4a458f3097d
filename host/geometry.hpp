// Positions, sizes and monitors in physical pixels, as the window layer
// reports them to command modules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trellune {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// A pointer position, with the fraction the device reports.
struct CursorPosition {
  double x = 0;
  double y = 0;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalPosition workAreaPosition;
  PhysicalSize workAreaSize;
  double scaleFactor = 1;
};

}  // namespace trellune
