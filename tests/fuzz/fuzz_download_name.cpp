// The name proposed in the save dialog for the file name a server or page
// suggests: always one clean path component, and cleaning it again changes
// nothing.
#include <glib.h>

#include <string>

#include "storage/download_target.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

namespace {

// Controls, and the bidirectional formatting characters that can show a
// name reversed.
bool hidden(gunichar c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = proposedDownloadName(fuzz::asText(data, size));
  fuzz::check(!name.empty(), "a proposed name is never empty");
  fuzz::check(name != "." && name != "..", "a proposed name is no folder reference");
  fuzz::check(name.size() <= 255, "a proposed name fits a file name's 255 bytes");
  fuzz::check(name.find_first_of(std::string("/\\\0", 3)) == std::string::npos, "a proposed name is one component");
  fuzz::check(name.front() != '.' && name.front() != ' ' && name.back() != ' ',
              "a proposed name neither hides the file nor has spaces around it");
  fuzz::check(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr), "a proposed name is UTF-8");
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p))
    fuzz::check(!hidden(g_utf8_get_char(p)), "a proposed name holds no control or bidirectional character");
  fuzz::check(proposedDownloadName(name) == name, "a proposed name proposes itself");
  return 0;
}
