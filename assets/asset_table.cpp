/*
 * Looks up embedded assets by exact key and decompresses them on demand; the one table behind
 * embeddedAssets() serves the whole program.
 */
#include "assets/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace trellune {
namespace {

constexpr std::size_t kDecodeStep = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<Bytes> decodeBrotli(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  Bytes out;
  out.reserve(stream.size());
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    const std::size_t filled = out.size();
    out.resize(filled + kDecodeStep);
    // Taken anew on each turn, since the resize may have moved the buffer.
    std::uint8_t* next_out = out.data() + filled;
    std::size_t available_out = kDecodeStep;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Drops the unfilled tail. For 5000 bytes of output the second turn starts at 4096 and leaves
    // 3192 free: 4096 + 4096 - 3192 = 5000.
    out.resize(filled + kDecodeStep - available_out);
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return out;
    return std::nullopt;  // an error, a truncated stream or trailing bytes
  }
}

std::optional<std::span<const std::uint8_t>> EmbeddedAssetTable::storedAsset(std::string_view key) const {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [key](const EmbeddedAsset& entry) { return entry.key == key; });
  if (found == entries_.end()) return std::nullopt;
  return found->stored;
}

// Decodes on each call and keeps nothing; an unknown key and a stream that does not decode both
// give nullopt.
std::optional<Bytes> EmbeddedAssetTable::getAsset(std::string_view key) const {
  const auto stored = storedAsset(key);
  if (!stored) return std::nullopt;
  return decodeBrotli(*stored);
}

const EmbeddedAssetTable& embeddedAssets() {
  // Built on the first call; initialisation of a local static is thread-safe, which matters as
  // asset requests ask for the table from spawned tasks.
  static const EmbeddedAssetTable table(generated::embeddedAssetEntries());
  return table;
}

}  // namespace trellune
