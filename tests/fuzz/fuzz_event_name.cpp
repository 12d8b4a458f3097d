// The check of an event name a page listens to or emits. An admitted name
// holds only the characters the check documents and reaches a script as
// pure ASCII; a refusal has a kind and quotes the name as valid UTF-8.
#include <glib.h>

#include <string>

#include "bridge/event_bus.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzz::asText(data, size);
  const Status checked = checkEventName(name);
  if (!checked) {
    fuzz::check(checked.errorKind() != ErrorKind::Other, "a refusal says what kind of fault it is");
    fuzz::check(checked.error().startsWith("only alphanumeric, '-', '/', ':', '_' permitted for event names: "),
                "a refusal names the characters an event name may hold");
    // The page reads the text as a JSON string, which may hold NUL.
    bool utf8 = true;
    try {
      (void)nlohmann::json(std::string_view(checked.error())).dump();
    } catch (const nlohmann::json::type_error&) {
      utf8 = false;
    }
    fuzz::check(utf8, "a refusal is valid UTF-8");
    return 0;
  }
  fuzz::check(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr), "an admitted name is UTF-8");
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    fuzz::check(c == '-' || c == '/' || c == ':' || c == '_' || g_unichar_isalnum(c),
                "an admitted name holds letters, digits, '-', '/', ':' and '_' only");
  }
  const std::string script = emitScript("token", name, nlohmann::ordered_json::object(), {1});
  for (const unsigned char c : script) fuzz::check(c >= 0x20 && c < 0x7F, "an event's script is printable ASCII");
  return 0;
}
