// The shell as built for the events benchmark (bench/events.py), never
// installed: the real start-up with the core modules and one more module,
// `bench`, whose command `stream` sends a page channel `count` raw messages
// of `size` bytes each and answers once they are all sent. The access grant
// is the built-in one, resolved again with that one command admitted.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "bridge/channel.hpp"
#include "config/access_grant.hpp"
#include "config/permission_catalogue.hpp"
#include "src/start_shell.hpp"

namespace trellune {
namespace {

constexpr std::string_view kBenchManifest = "bench";
constexpr std::string_view kStreamCommand = "stream";
// The largest message and stream the command makes.
constexpr std::uint32_t kMaxSize = 16u << 20;
constexpr std::uint32_t kMaxCount = 1000000;

// Message `index` of a stream: its bytes count up from the index, so the
// page can tell messages apart and check them.
Bytes streamMessage(std::uint32_t index, std::uint32_t size) {
  Bytes bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(index + i);
  return bytes;
}

CommandReply stream(const CommandCall& call) {
  TRELLUNE_TRY(auto count, call.arg<std::uint32_t>("count"));
  TRELLUNE_TRY(auto size, call.arg<std::uint32_t>("size"));
  if (count > kMaxCount || size > kMaxSize) return CommandReply::error("stream too large");
  TRELLUNE_TRY(auto raw, call.arg<nlohmann::json>("channel"));
  auto channel = BridgeChannel::fromArgument(raw, call);
  if (!channel) return call.argError("channel", std::move(channel).failure());
  for (std::uint32_t i = 0; i < count; ++i) channel->send(CommandReply::okBytes(streamMessage(i, size)));
  return CommandReply::ok(count);
}

Module benchModule() {
  Module module;
  module.name = std::string(kBenchManifest);
  module.commands = {{std::string(kStreamCommand), syncHandler(stream)}};
  return module;
}

// The built-in context with a grant that also admits `plugin:bench|stream`.
Result<ShellContext> buildBenchContext() {
  auto context = buildShellContext();
  if (!context) return context;

  static const PermissionCatalogue catalogue = [] {
    PermissionCatalogue extended = builtinPermissionCatalogue();
    PermissionManifest manifest;
    manifest.key = std::string(kBenchManifest);
    manifest.permissions[allowPermissionName(kStreamCommand)] = Permission{{std::string(kStreamCommand)}, {}};
    manifest.sets[std::string(kDefaultSet)] = {allowPermissionName(kStreamCommand)};
    extended.emplace(manifest.key, std::move(manifest));
    return extended;
  }();
  static const AccessGrant grant = [] {
    AccessGrant extended = builtinAccessGrant();
    extended.permissions.push_back("bench:default");
    return extended;
  }();

  auto table = CommandGrantTable::resolve(grant, catalogue);
  if (!table) return prefixed("the bench access grant does not resolve: ", std::move(table).failure());
  context->grant = std::make_shared<const CommandGrantTable>(std::move(table).value());
  return context;
}

}  // namespace
}  // namespace trellune

int main() {
  auto modules = trellune::coreModules();
  modules.push_back(trellune::benchModule());
  return trellune::startShell(trellune::buildBenchContext, std::move(modules));
}
