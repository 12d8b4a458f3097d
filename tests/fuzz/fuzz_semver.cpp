// The semantic-version parser: a parsed version prints as text that parses
// back to the same version.
#include "config/semver.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto version = SemVer::parse(fuzz::asText(data, size));
  if (!version) return 0;
  const std::string text = version->toString();
  fuzz::check(text == fuzz::asText(data, size), "a strict version prints as it was written");
  auto again = SemVer::parse(text);
  fuzz::check(again && again->major == version->major && again->minor == version->minor &&
                  again->patch == version->patch && again->preRelease == version->preRelease &&
                  again->build == version->build,
              "the printed version parses back to itself");
  return 0;
}
