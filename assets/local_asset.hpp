// Answers requests of the local asset scheme ("trellune://localhost/...")
// from the embedded asset table, naming the requesting web view's origin as
// the allowed reader of every answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.hpp"
#include "base/http_response.hpp"

namespace trellune {

using AssetResponse = HttpResponse;

// The origin text of a web view, fixed from its initial address: "null" for
// "data:" addresses and addresses without a host, else scheme://host with
// ":port" when the address names a port other than the scheme's default.
std::string webviewOriginText(std::string_view initialUrl);

// Resolves one request address of the local asset scheme against `table`.
// Unknown paths answer 500 "asset not found: <name>" in text/plain.
AssetResponse serveLocalAsset(std::string_view originText, std::string_view requestUri,
                              const EmbeddedAssetTable& table);

// The MIME type of an asset: ".svg" names by extension; otherwise the content
// signature when it is recognised, else the extension table (unknown
// extensions give "text/html").
std::string_view assetMimeType(std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace trellune
