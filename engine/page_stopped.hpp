// The shell's page-stopped page (engine/page_stopped.html), compiled into the
// executable at build time (cmake/shell_pages.cmake).
#pragma once

#include <string_view>

namespace trellune::generated {

// The page's HTML, UTF-8.
std::string_view stoppedPageHtml();

}  // namespace trellune::generated
