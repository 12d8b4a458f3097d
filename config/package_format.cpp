#include "config/package_format.hpp"

#include <array>
#include <cstring>

namespace trellune {

constexpr std::size_t kTagSize = 16;
constexpr std::size_t kFormatSize = 16;

// External linkage gives the marker an address in the debug information
// instead of a copy of its value, so the tag occurs once in the executable.
// `used` and `retain` keep it through optimisation and section garbage
// collection.
extern const char kPackageFormatMarker[kTagSize + kFormatSize];
[[gnu::used, gnu::retain]] const char kPackageFormatMarker[kTagSize + kFormatSize] =
    "TRELLUNE_PKGFMT=appimage\0\0\0\0\0\0\0";

namespace {

static_assert(sizeof("TRELLUNE_PKGFMT=") - 1 == kTagSize);

// The marker's address laundered through an empty asm statement: the
// compiler must assume the bytes behind it may be anything and read them.
const char* markerBytes() {
  const char* bytes = kPackageFormatMarker;
  asm volatile("" : "+r"(bytes) : : "memory");
  return bytes;
}

constexpr std::array<std::string_view, 5> kBundleTypes{"deb", "rpm", "appimage", "msi", "nsis"};

}  // namespace

std::string_view packageFormatTag() { return {markerBytes(), kTagSize}; }

std::string recordedPackageFormat() {
  const char* format = markerBytes() + kTagSize;
  return std::string(format, strnlen(format, kFormatSize));
}

std::optional<std::string_view> bundleTypeOf(std::string_view recorded) {
  for (auto type : kBundleTypes)
    if (type == recorded) return type;
  return std::nullopt;
}

std::optional<std::string_view> bundleType() { return bundleTypeOf(recordedPackageFormat()); }

Status recordPackageFormat(std::string& image, std::string_view format) {
  if (format.empty() || format.size() > kFormatSize || format.find('\0') != std::string_view::npos)
    return Error{"a package format is 1 to 16 bytes without NUL"};
  const std::string_view tag = packageFormatTag();
  const auto at = image.find(tag);
  if (at == std::string::npos) return Error{"no package format marker in the executable"};
  if (image.find(tag, at + 1) != std::string::npos)
    return Error{"the package format marker occurs more than once in the executable"};
  if (image.size() - at < kTagSize + kFormatSize) return Error{"the package format marker is cut short"};
  std::string field(format);
  field.resize(kFormatSize, '\0');
  image.replace(at + kTagSize, kFormatSize, field);
  return Unit{};
}

}  // namespace trellune
