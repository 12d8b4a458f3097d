// Semantic versions (major.minor.patch, optional pre-release and build
// metadata), parsed strictly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease;  // empty when absent
  std::string build;       // empty when absent

  static Result<SemVer> parse(std::string_view text);
  std::string toString() const;
};

}  // namespace trellune
