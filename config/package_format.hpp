// The packaging format recorded in the executable: a fixed-length marker in
// its read-only data that a packaging step overwrites with the format it
// produced (the shipped executable records "appimage").
//
// Layout of the marker: 32 bytes, the tag "TRELLUNE_PKGFMT=" (16 bytes)
// followed by the format in 16 bytes, NUL padded. The tag occurs exactly
// once in the executable, so a packaging step finds it by searching the file
// for the tag and writes the new format, padded with NULs to 16 bytes, just
// after it. For example, to record "deb":
//
//   off=$(grep -obUaF 'TRELLUNE_PKGFMT=' trellune | head -n1 | cut -d: -f1)
//   printf 'deb\0\0\0\0\0\0\0\0\0\0\0\0\0' |
//     dd of=trellune bs=1 seek=$((off + 16)) conv=notrunc status=none
//
// The executable reads the marker through a compiler barrier at run time,
// so the patched bytes are what it reports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace trellune
