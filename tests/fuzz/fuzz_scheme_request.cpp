// The scheme-request parser. Input: the URL path on the first line, then
// "Name: value" header lines up to an empty line, then the body.
#include <string>

#include "bridge/reply.hpp"
#include "bridge/scheme_request.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::asText(data, size);
  SchemeRequest request;
  request.method = "POST";
  request.path = std::string(fuzz::takeLine(rest));
  while (!rest.empty()) {
    const std::string_view line = fuzz::takeLine(rest);
    if (line.empty()) break;
    const auto colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  request.body.assign(rest.begin(), rest.end());

  auto parsed = parseSchemeRequest(request);
  if (!parsed) {
    fuzz::check(!(parsed.error() == ""), "a refusal has a text");
    fuzz::check(parsed.errorKind() != ErrorKind::Other, "a refusal says what kind of fault it is");
    (void)schemeFailure(std::string_view(parsed.error()));
    return 0;
  }
  // The command key is valid UTF-8 whatever the path held.
  fuzz::check(toValidUtf8(parsed->command) == parsed->command, "command key is valid UTF-8");
  if (auto* json = std::get_if<nlohmann::ordered_json>(&parsed->body)) (void)json->dump();

  // Decoding the path is total and always yields valid UTF-8.
  const std::string decoded = percentDecodeLossy(request.path);
  fuzz::check(toValidUtf8(decoded) == decoded, "percent-decoding gives valid UTF-8");
  // A MIME type's text parses back to the same type.
  for (const auto& [name, value] : request.headers) {
    if (auto type = parseMimeType(value)) {
      auto again = parseMimeType(type->text());
      fuzz::check(again && *again == *type, "MIME type text parses back to itself");
    }
  }
  return 0;
}
