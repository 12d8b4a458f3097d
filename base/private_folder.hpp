// A folder that only its user may enter: created with mode 0700 (and every
// missing folder above it too), or tightened to 0700 when an earlier version
// left it looser, but never through a symbolic link and never when it
// belongs to another account.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace trellune {

enum class FolderKind : std::uint8_t { Missing, Folder, SymbolicLink, NotAFolder };

// What the file system says of the path, without following a link.
struct FolderFacts {
  FolderKind kind = FolderKind::Missing;
  unsigned owner = 0;  // user id
  unsigned mode = 0;   // permission bits (07777)
};

enum class FolderStep : std::uint8_t {
  Create,      // make it, 0700
  SetPrivate,  // ours but not 0700: set it to 0700
  Keep,        // ours and 0700 already
  LeaveAlone,  // not ours to change: `reason` says why
};

struct FolderDecision {
  FolderStep step;
  std::string_view reason;  // for LeaveAlone
};

// The rule for the folder, seen by the account `user`.
FolderDecision privateFolderStep(const FolderFacts& facts, unsigned user);

// Makes `folder` private to the calling account by the rule above: missing
// folders on the way are created 0700; the folder itself is opened without
// following a link and its mode changed through that descriptor. An error
// says why the folder is not private; the folder is then left as it is.
Status makeFolderPrivate(const std::string& folder);

}  // namespace trellune
