// The notification record parser, on any JSON value.
#include "bridge/invocation.hpp"
#include "notify/notification_record.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

// A refused record must give a reason that is not empty; an accepted one must let its extra part
// be serialised, since an exception there would end the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto json = readJson(fuzz::asText(data, size));
  if (!json) return 0;
  auto record = parseNotificationRecord(*json);
  if (!record) {
    fuzz::check(!(record.error() == ""), "a refusal has a reason");
    return 0;
  }
  (void)record->extra.dump();
  return 0;
}
