// Local-asset path resolution against the built-in table. Input: the
// origin text on the first line, the request address after it.
#include <string>

#include "assets/asset_table.hpp"
#include "assets/local_asset.hpp"
#include "tests/fuzz/fuzz_input.hpp"

using namespace trellune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::asText(data, size);
  const std::string_view originText = fuzz::takeLine(rest);
  const std::string_view uri = rest;

  (void)webviewOriginText(uri);
  const AssetResponse response = serveLocalAsset(originText, uri, embeddedAssets());
  fuzz::check(response.status == 200 || response.status == 500, "an asset answer is 200 or 500");
  if (response.status == 200) {
    // Only an entry of the table is ever served.
    bool known = false;
    for (const auto& entry : embeddedAssets().entries()) {
      auto bytes = embeddedAssets().getAsset(entry.key);
      known = known || (bytes && *bytes == response.body);
    }
    fuzz::check(known, "a served body is one of the table's assets");
  }
  (void)assetMimeType(uri, std::span(data, size));
  return 0;
}
