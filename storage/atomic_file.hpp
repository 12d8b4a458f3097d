// Replacing a file so that it is whole at every moment, also across a crash
// or a power cut: the new content goes to a temporary file in the same
// folder, is flushed to the disk, and is renamed over the old file.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

// Writes `contents` to `path` atomically with the given permission bits. On
// failure the old file is untouched and no temporary file is left behind.
Status writeFileAtomically(const std::string& path, std::string_view contents, unsigned mode = 0600);

}  // namespace trellune
