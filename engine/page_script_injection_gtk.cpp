#include "engine/page_script_injection_gtk.hpp"

#include <string>
#include <utility>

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

// The scripts of the top frame, joined into one text that the engine runs
// once per document; each keeps its own block, so that one that throws
// still lets the next run, as separate scripts would.
class TopFrameScripts {
 public:
  explicit TopFrameScripts(WebKitUserContentManager* manager) : manager_(manager) {}

  void add(const std::string& text, bool topFrameOnly) {
    if (!topFrameOnly) {
      flush();
      addScript(manager_, text, false);
      return;
    }
    joined_ += "try {\n";
    joined_ += text;
    joined_ += "\n} catch (e) { console.error(e); }\n";
  }

  void flush() {
    if (!joined_.empty()) addScript(manager_, std::exchange(joined_, {}), true);
  }

 private:
  WebKitUserContentManager* manager_;
  std::string joined_;
};

}  // namespace

void injectPageScripts(WebKitUserContentManager* manager, const InjectedScripts& injected, std::string_view windowLabel,
                       std::string_view webviewLabel) {
  TopFrameScripts scripts(manager);
  scripts.add(scripts::transportShim(), true);
  scripts.add(scripts::bootstrap(), true);
  scripts.add(scripts::transport(injected.invokeKey.text()), true);
  scripts.add(scripts::metadata(windowLabel, webviewLabel), true);
  scripts.add(scripts::coreBridge(), true);
  for (const auto& script : injected.modules.scripts()) scripts.add("(function () { " + script + " })();", true);
  for (const auto& script : injected.bridgeScripts) scripts.add(script.text, script.topFrameOnly);
  scripts.flush();
}

}  // namespace trellune
