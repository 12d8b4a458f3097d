// The packaging format recorded in the executable: a fixed-length marker in
// its read-only data that a packaging step overwrites with the format it
// produced (the shipped executable records "appimage").
//
// Layout of the marker: 32 bytes, the tag "TRELLUNE_PKGFMT=" (16 bytes)
// followed by the format in 16 bytes, NUL padded. The tag occurs exactly
// once in the executable, so a packaging step finds it by searching the file
// for the tag and writes the new format, padded with NULs to 16 bytes, just
// after it; `recordPackageFormat` does that to an executable's bytes, and the
// build's packaging steps run it through tools/set_package_format.
//
// The executable reads the marker through a compiler barrier at run time,
// so the patched bytes are what it reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

// The tag that opens the marker (a view into the marker itself, so the
// executable holds no second copy of the tag for a search to stumble on).
std::string_view packageFormatTag();

// The text recorded after the tag, up to the first NUL.
std::string recordedPackageFormat();

// "deb", "rpm", "appimage", "msi" or "nsis" when `recorded` is exactly one of
// them, else nullopt.
std::optional<std::string_view> bundleTypeOf(std::string_view recorded);

// The bundle type of this executable's marker.
std::optional<std::string_view> bundleType();

// Writes `format` into the marker of the executable `image`. Fails, leaving
// `image` as it was, when the tag does not occur exactly once or when the
// format is empty, longer than 16 bytes or holds a NUL.
Status recordPackageFormat(std::string& image, std::string_view format);

}  // namespace trellune
