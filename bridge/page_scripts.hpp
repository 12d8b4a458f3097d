// The page scripts of the bridge, as the shell injects them: the texts are
// embedded at build time, with the per-process values written in here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trellune::scripts {

// One script to inject at document start.
struct PageScript {
  std::string text;
  bool topFrameOnly = true;
  std::string sourceName;  // shown in the page's stack traces
};

// The global `ipc` object that posts to the "ipc" message handler.
std::string transportShim();
// The shell-presence flag and the internal bridge object with `plugins`.
std::string bootstrap();
// `postMessage` of the internal bridge object, holding the invoke key.
std::string transport(std::string_view invokeKey);
// `metadata` with the labels of the window and of the web view.
std::string metadata(std::string_view windowLabel, std::string_view webviewLabel);
// The pattern, `ipc`, the callback registry, `invoke` and event dispatch.
std::string coreBridge();

// Module scripts; the injector wraps each in a function of its own.
std::string pathModuleScript();
std::string eventModuleScript();
std::string windowModuleScript();
// The Web Notifications replacement.
std::string notificationModuleScript();

// The page API scripts, in injection order: core page API, notification.
std::vector<PageScript> bridgeScripts();

}  // namespace trellune::scripts
