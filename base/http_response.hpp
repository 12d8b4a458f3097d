// An HTTP-style answer built by the shell for one of its request schemes
// (the bridge scheme, the local asset scheme), and header lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/bytes.hpp"

namespace trellune {

// Header name/value pairs in order; names compare case-insensitively.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 200;
  std::string contentType;  // empty: no Content-Type
  HeaderList headers;       // every header but Content-Type
  Bytes body;
};

}  // namespace trellune
