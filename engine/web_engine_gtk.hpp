// The web engine's side of the shell: one web-engine context per data folder
// with its website data manager and cookie store, the schemes and the
// automation switch of each context, and the web views made in them, each
// with the page bridge, its recovery from crashes and failed loads, the
// watch that keeps a hung page from holding its window, and the hand-off of
// its links to other programs. Each web view is recorded in the web view
// registry, the one way to find it. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "config/settings.hpp"
#include "storage/download_notice.hpp"

namespace trellune {

class Bridge;
class CookieStore;
class DesktopLinks;
class Downloads;
class MediaPermissions;
class TaskRuntime;
class WebviewRegistry;

class WebEngine {
 public:
  struct Hooks {
    // Shows a notice of the shell's own on the desktop (a download that
    // arrived or failed).
    std::function<void(const UserNotice&)> tell;
  };

  // The registry, the task runtime and the bridge must outlive the engine.
  WebEngine(WebviewRegistry& webviews, TaskRuntime& tasks, Bridge& bridge, Hooks hooks);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // The web view of a window's settings, labelled like the window, in the
  // context of its data folder, registered, with the bridge, recovery and
  // hang watch; it loads nothing yet. The caller places it in its window.
  WebKitWebView* createWebView(const WindowSpec& windowSettings);
  // Loads `url` in the web view `label` once its context's cookie file is
  // read back into the store, so that the first page finds its logins.
  void loadWhenReady(const std::string& label, const std::string& url);
  // The user asked to close the window `windowLabel`: the open save dialog
  // and the downloads waiting for one, of its web views, are cancelled.
  void cancelSaveQuestions(std::string_view windowLabel);
  // Brings every cookie mirror up to date, then runs `then`.
  void flushCookies(std::function<void()> then);

  const WebviewRegistry& webviews() const { return webviews_; }

 private:
  struct Context {
    GObjectPtr<WebKitWebContext> context;
    std::unique_ptr<CookieStore> cookies;  // null for the engine's default folder
    std::unique_ptr<Downloads> downloads;
    std::unique_ptr<MediaPermissions> permissions;  // answers given in this context's web views
  };
  // The context of a data folder (none: the engine's default), made on first use.
  Context& contextFor(const std::optional<std::string>& dataFolder);
  Context makeContext(const std::optional<std::string>& dataFolder);
  void offerAutomation(WebKitWebContext* context);
  // The first web view made that still exists; automation drives it.
  WebKitWebView* firstWebView() const;

  WebviewRegistry& webviews_;
  TaskRuntime& tasks_;
  Bridge& bridge_;
  Hooks hooks_;
  std::map<std::string, Context> contexts_;      // by data folder ("" = engine default)
  std::map<std::string, std::string> folderOf_;  // data folder key of each web view label
  std::vector<std::string> created_;             // web view labels in creation order
  std::unique_ptr<DesktopLinks> links_;          // links to other programs, from every web view
  bool automationOffered_ = false;
  SignalConnections automation_;  // of the automated context and its sessions; last, so they go first
};

// Whether the environment allows remote automation of the web view.
bool automationAllowed();

}  // namespace trellune
