// The local content compiled into the executable: asset keys ("/robots.txt")
// mapped to Brotli streams that are decoded on every read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/bytes.hpp"

namespace trellune {

struct EmbeddedAsset {
  std::string_view key;                  // begins with "/"
  std::span<const std::uint8_t> stored;  // one Brotli stream
};

// A read-only view over constant entries. No content-security hashes are
// carried: they would only matter with a content security policy, and the
// shell configures none.
class EmbeddedAssetTable {
 public:
  // `entries` must outlive the table (the built-in ones are static data).
  explicit EmbeddedAssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  // The decoded bytes, or nothing when the key is absent or its stream does
  // not decode. Decodes again on every call; nothing is cached.
  std::optional<Bytes> getAsset(std::string_view key) const;

  // The stored (compressed) bytes of a key, without decoding.
  std::optional<std::span<const std::uint8_t>> storedAsset(std::string_view key) const;

  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
};

// Decodes one complete Brotli stream; nothing when it is malformed, truncated
// or followed by stray bytes.
std::optional<Bytes> decodeBrotli(std::span<const std::uint8_t> stream);

// The built-in table; it lives as long as the process.
const EmbeddedAssetTable& embeddedAssets();

namespace generated {
// Defined by the source that tools/embed_assets.cpp writes at build time.
std::span<const EmbeddedAsset> embeddedAssetEntries();
}  // namespace generated

}  // namespace trellune
