// The fixed names and values of the product and of its page bridge, kept in
// one place. Page scripts receive them at build time from this same header.
#pragma once

#include <string_view>

namespace trellune::ids {

// Product values.
inline constexpr std::string_view kIdentifier = "fr.trellune.desktop";
inline constexpr std::string_view kHostingDomain = "webapps.example";
inline constexpr std::string_view kHostedUrl = "https://trellune.webapps.example/";
inline constexpr std::string_view kRemoteOriginPattern = "https://*.webapps.example";
inline constexpr std::string_view kAutomationEnv = "TRELLUNE_WEBVIEW_AUTOMATION";
inline constexpr std::string_view kShellVersionCommand = "shell_version";

// Bridge identifiers.
inline constexpr std::string_view kInternals = "__TRELLUNE_INTERNALS__";
inline constexpr std::string_view kGlobal = "__TRELLUNE__";
inline constexpr std::string_view kPresenceFlag = "isTrellune";
inline constexpr std::string_view kPresenceTest = "isTrellune";
inline constexpr std::string_view kPatternProperty = "__TRELLUNE_PATTERN__";
inline constexpr std::string_view kPatternValue = "brownfield";
inline constexpr std::string_view kInvokeKeyField = "__TRELLUNE_INVOKE_KEY__";
inline constexpr std::string_view kToIpcKey = "__TRELLUNE_TO_IPC_KEY__";
inline constexpr std::string_view kInvokeKeyHeader = "Trellune-Invoke-Key";
inline constexpr std::string_view kCallbackHeader = "Trellune-Callback";
inline constexpr std::string_view kErrorHeader = "Trellune-Error";
inline constexpr std::string_view kResponseHeader = "Trellune-Response";
inline constexpr std::string_view kChannelIdHeader = "Trellune-Channel-Id";
// Carries the random token that the invoking document drew when it started;
// what a call leaves for the page is delivered under that token.
inline constexpr std::string_view kDocumentTokenHeader = "Trellune-Document";
// The one entry through which the shell delivers anything to a document.
inline constexpr std::string_view kDeliveryEntry = "deliver";
inline constexpr std::string_view kChannelModule = "__TRELLUNE_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__TRELLUNE_CHANNEL__|fetch";
// Sent by a document that the engine brings back from its page cache.
inline constexpr std::string_view kDocumentResumeCommand = "plugin:__TRELLUNE_CHANNEL__|resume";
inline constexpr std::string_view kEventInternals = "__TRELLUNE_EVENT_PLUGIN_INTERNALS__";
// The page's event registry and the function the shell calls to dispatch an
// event to it.
inline constexpr std::string_view kEventRegistry = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kEventDispatch = "__internal_unstable_listeners_function_id__";
// The argument form of a page channel: this prefix and the callback id.
inline constexpr std::string_view kChannelArgPrefix = "__CHANNEL__:";
inline constexpr std::string_view kEventPrefix = "trellune://";
inline constexpr std::string_view kDragRegionAttribute = "data-trellune-drag-region";
inline constexpr std::string_view kAssetScheme = "trellune";
inline constexpr std::string_view kEventEnum = "TrelluneEvent";
inline constexpr std::string_view kHeaderWord = "Trellune";

// The bridge's request scheme and script message handler.
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcHandler = "ipc";

}  // namespace trellune::ids
