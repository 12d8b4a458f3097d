// The posted-message parser, and the console error a refused message shows.
#include "bridge/posted_message.hpp"
#include "bridge/reply.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = parsePostedMessage(fuzz::asText(data, size), "https://trellune.webapps.example/");
  if (!parsed) {
    fuzz::check(parsed.errorKind() != ErrorKind::Other, "a refusal says what kind of fault it is");
    // The page's console shows the parser's text, whatever bytes it quotes.
    const std::string script = consoleErrorScript(std::string_view(parsed.error()));
    fuzz::check(script.rfind("console.error(\"", 0) == 0 && script.back() == ')', "console.error(<string>)");
    return 0;
  }
  if (auto* json = std::get_if<nlohmann::ordered_json>(&parsed->body)) (void)json->dump();
  return 0;
}
