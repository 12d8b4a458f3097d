/*
 * Wraps each script text in a user script and adds it to the content manager, so that the order of
 * the calls decides what a later script finds already defined.
 */
#include "engine/page_script_injection_gtk.hpp"

#include <string>

namespace trellune {
namespace {

void addScript(WebKitUserContentManager* manager, const std::string& text, bool topFrameOnly) {
  WebKitUserScript* script = webkit_user_script_new(
      text.c_str(), topFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager took its own reference when the script was added, so the one from the constructor
  // is given up here.
  webkit_user_script_unref(script);
}

}  // namespace

void injectPageScripts(WebKitUserContentManager* manager, const InjectedScripts& injected, std::string_view windowLabel,
                       std::string_view webviewLabel) {
  addScript(manager, scripts::transportShim(), true);
  addScript(manager, scripts::bootstrap(), true);
  addScript(manager, scripts::transport(injected.invokeKey.text()), true);
  addScript(manager, scripts::metadata(windowLabel, webviewLabel), true);
  addScript(manager, scripts::coreBridge(), true);
  // The function wrapper keeps a module's top-level declarations out of the page's global scope.
  for (const auto& script : injected.modules.scripts()) addScript(manager, "(function () { " + script + " })();", true);
  for (const auto& script : injected.bridgeScripts) addScript(manager, script.text, script.topFrameOnly);
}

}  // namespace trellune
