#include "engine/web_engine_gtk.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "assets/local_asset.hpp"
#include "base/environment.hpp"
#include "base/main_thread.hpp"
#include "base/private_folder.hpp"
#include "base/signal.hpp"
#include "base/xdg_dirs.hpp"
#include "config/identifiers.hpp"
#include "engine/asset_scheme_gtk.hpp"
#include "engine/bridge_gtk.hpp"
#include "engine/cookie_store_gtk.hpp"
#include "engine/desktop_links_gtk.hpp"
#include "engine/downloads_gtk.hpp"
#include "engine/hung_page_gtk.hpp"
#include "engine/media_permissions_gtk.hpp"
#include "engine/page_recovery_gtk.hpp"
#include "engine/spelling_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"

namespace trellune {
namespace {

void applySettings(WebKitWebView* view, const WindowSpec& windowSettings) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The engine's own user agent: no override.
  g_object_set(settings,                                                 //
               "enable-javascript", !windowSettings.javascriptDisabled,  //
               "enable-webgl", TRUE,                                     //
               "enable-webaudio", TRUE,                                  //
               "enable-page-cache", TRUE,                                //
               "javascript-can-access-clipboard", FALSE,                 //
               "enable-back-forward-navigation-gestures", FALSE,         //
               "enable-developer-extras", FALSE,                         //
               "enable-media-stream", TRUE,                              //
               nullptr);
  // Text being composed in an input method is not shown inside the page.
  if (WebKitInputMethodContext* input = webkit_web_view_get_input_method_context(view))
    webkit_input_method_context_set_enable_preedit(input, FALSE);
}

// Looks up the host of a web view's first address in the network process,
// which then has the answer when the page, once its web process has started,
// asks for it.
void prefetchHost(WebKitWebContext* context, std::string_view url) {
  GUriPtr uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (uri && g_uri_get_host(uri.get()) != nullptr) webkit_web_context_prefetch_dns(context, g_uri_get_host(uri.get()));
}

// Developer tools stay closed whatever the page does.
gboolean refuseInspector(WebKitWebInspector*, gpointer) { return TRUE; }

// The data folder holds the hosted application's logins: only its user may
// enter it. When it cannot be made so, the shell still uses it, and says so.
void makePrivate(const std::string& folder) {
  if (auto status = makeFolderPrivate(folder); !status)
    g_printerr("trellune: the web data folder is not private to this user: %s\n", status.error().c_str());
}

}  // namespace

bool automationAllowed() {
  auto value = processEnv(ids::kAutomationEnv);
  return value && *value == "true";
}

WebEngine::WebEngine(WebviewRegistry& webviews, TaskRuntime& tasks, Bridge& bridge, Hooks hooks)
    : webviews_(webviews),
      tasks_(tasks),
      bridge_(bridge),
      hooks_(std::move(hooks)),
      links_(std::make_unique<DesktopLinks>()) {}

WebEngine::~WebEngine() = default;

WebKitWebView* WebEngine::createWebView(const WindowSpec& windowSettings) {
  main_thread::require("WebEngine::createWebView");
  const std::string label(windowSettings.label);
  const auto dataFolder = windowSettings.incognito ? std::nullopt : webDataFolder(ids::kIdentifier);
  Context& made = contextFor(dataFolder);
  WebKitWebContext* context = made.context.get();
  prefetchHost(context, windowSettings.url);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                //
                                            "web-context", context,                              //
                                            "is-controlled-by-automation", automationAllowed(),  //
                                            nullptr));
  applySettings(view, windowSettings);
  connectStateless(webkit_web_view_get_inspector(view), "open-window", &refuseInspector);
  // The dictionaries are loaded when the user is about to edit text.
  checkSpellingOnFirstEdit(view);

  webviews_.add(WebviewRecord{label, label, webviewOriginText(windowSettings.url), view});
  made.permissions->watch(view, label);
  made.downloads->watch(view, label);
  folderOf_[label] = dataFolder.value_or("");
  std::erase(created_, label);
  created_.push_back(label);
  // The page bridge, the page's recovery from crashes and failed loads, the
  // watch that keeps a hung page from holding its window, and links to other
  // programs (after the recovery, whose page-stopped page takes every
  // navigation first).
  bridge_.attach(label);
  attachPageRecovery(view);
  watchForHangs(view);
  links_->watch(view, label);
  return view;
}

void WebEngine::loadWhenReady(const std::string& label, const std::string& url) {
  auto load = [this, label, url] {
    if (const WebviewRecord* record = webviews_.find(label)) webkit_web_view_load_uri(record->view, url.c_str());
  };
  const auto folder = folderOf_.find(label);
  const auto context = folder != folderOf_.end() ? contexts_.find(folder->second) : contexts_.end();
  if (context != contexts_.end() && context->second.cookies)
    context->second.cookies->whenReady(load);
  else
    load();
}

void WebEngine::flushCookies(std::function<void()> then) {
  auto left = std::make_shared<std::size_t>(0);
  for (const auto& [folder, context] : contexts_)
    if (context.cookies) ++*left;
  if (*left == 0) return then();
  auto done = std::make_shared<std::function<void()>>(std::move(then));
  for (auto& [folder, context] : contexts_)
    if (context.cookies)
      context.cookies->flush([left, done] {
        if (--*left == 0) (*done)();
      });
}

void WebEngine::cancelSaveQuestions(std::string_view windowLabel) {
  for (auto& [folder, context] : contexts_) context.downloads->cancelQuestions(windowLabel);
}

WebEngine::Context& WebEngine::contextFor(const std::optional<std::string>& dataFolder) {
  const std::string key = dataFolder.value_or("");
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second;
  return contexts_.emplace(key, makeContext(dataFolder)).first->second;
}

// A new context: its data folder made private before the engine touches it,
// its storage and cookie store there, then the shell's switches, automation,
// the save dialog of downloads, the answers to media and location requests,
// and its two schemes, the bridge's and the local assets', both secure.
// Spelling waits for the first edit in one of its web views.
WebEngine::Context WebEngine::makeContext(const std::optional<std::string>& dataFolder) {
  Context made;
  if (dataFolder) {
    makePrivate(*dataFolder);
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", dataFolder->c_str(), "base-cache-directory", dataFolder->c_str(), nullptr));
    // The cookie store first: it starts the network process, which then
    // starts up while the new context sets up the display's graphics.
    made.cookies = std::make_unique<CookieStore>(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                 *dataFolder, tasks_);
    made.context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  } else {
    made.context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  }
  // Scroll bars keep the engine's own look rather than the desktop theme's.
  // The call is marked deprecated but remains the engine's only switch for it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_web_context_set_use_system_appearance_for_scrollbars(made.context.get(), FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  offerAutomation(made.context.get());
  made.downloads = std::make_unique<Downloads>(made.context.get(), webviews_, hooks_.tell);
  made.permissions = std::make_unique<MediaPermissions>(webviews_);
  bridge_.registerScheme(made.context.get());
  registerAssetScheme(made.context.get(), webviews_, tasks_);
  return made;
}

// Only the first context the shell creates may be automated; a session asks
// for its web view, and gets the first one made that still exists.
void WebEngine::offerAutomation(WebKitWebContext* context) {
  if (std::exchange(automationOffered_, true) || !automationAllowed()) return;
  webkit_web_context_set_automation_allowed(context, TRUE);
  automation_ += connectSignal(
      context, "automation-started", this, [](WebEngine& engine, WebKitWebContext*, WebKitAutomationSession* session) {
        engine.automation_ +=
            connectSignal(session, "create-web-view", &engine,
                          [](WebEngine& e, WebKitAutomationSession*) -> WebKitWebView* { return e.firstWebView(); });
      });
}

WebKitWebView* WebEngine::firstWebView() const {
  for (const auto& label : created_)
    if (const WebviewRecord* record = webviews_.find(label)) return record->view;
  return nullptr;
}

}  // namespace trellune
