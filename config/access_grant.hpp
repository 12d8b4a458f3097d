// The access grant: which window, which kinds of page and which permission
// sets may invoke shell commands.
#pragma once

#include <string_view>
#include <vector>

namespace trellune {

struct AccessGrant {
  std::vector<std::string_view> windows;        // window-label glob patterns
  std::vector<std::string_view> webviews;       // web-view-label glob patterns
  bool local = false;                           // the shell's own content may invoke
  std::vector<std::string_view> remoteOrigins;  // URL Pattern constructor strings
  std::vector<std::string_view> permissions;    // permission identifiers, in order
};

// The single grant built into the shell.
const AccessGrant& builtinAccessGrant();

}  // namespace trellune
