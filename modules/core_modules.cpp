/*
 * Builds the list of core modules from their factories, giving path, event and window the page
 * scripts that belong to them; the other five go in as their factories return them.
 */
#include "modules/core_modules.hpp"

#include "bridge/page_scripts.hpp"
#include "modules/app.hpp"
#include "modules/event.hpp"
#include "modules/image.hpp"
#include "modules/menu.hpp"
#include "modules/path.hpp"
#include "modules/resources.hpp"
#include "modules/webview.hpp"
#include "modules/window.hpp"

namespace trellune {

std::vector<Module> coreModules() {
  Module path = pathModule();
  path.script = scripts::pathModuleScript();
  Module event = eventModule();
  event.script = scripts::eventModuleScript();
  Module window = windowModule();
  window.script = scripts::windowModuleScript();

  std::vector<Module> modules;
  // The scripts are set above because a module is moved from here and can no longer be changed
  // through its local.
  modules.push_back(std::move(path));
  modules.push_back(std::move(event));
  modules.push_back(std::move(window));
  modules.push_back(webviewModule());
  modules.push_back(appModule());
  modules.push_back(resourcesModule());
  modules.push_back(imageModule());
  modules.push_back(menuModule());
  return modules;
}

}  // namespace trellune
