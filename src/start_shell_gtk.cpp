#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "assets/asset_scheme_gtk.hpp"
#include "assets/local_asset.hpp"
#include "bridge/bridge_gtk.hpp"
#include "bridge/channel_module.hpp"
#include "bridge/event_listeners.hpp"
#include "bridge/gobject_ptr.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/module_list.hpp"
#include "bridge/modules/app.hpp"
#include "bridge/modules/image.hpp"
#include "bridge/modules/path.hpp"
#include "bridge/modules/resources.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"
#include "notify/notification_module.hpp"
#include "src/start_shell.hpp"
#include "window/window_manager_gtk.hpp"

namespace trellune {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "context-creator";
constexpr int kStartupFailure = 101;
constexpr const char* kOriginKey = "trellune-origin";

// Writes the fatal-error report of `thread` and ends the process at once,
// without unwinding or running any exit handler.
[[noreturn]] void fatal(const char* thread, const std::string& message) {
  std::fprintf(stderr, "trellune: fatal error in thread '%s': %s\n", thread, message.c_str());
  std::fflush(stderr);
  std::_Exit(kStartupFailure);
}

struct ContextJob {
  const ContextBuilder* build;
  std::optional<ShellContext> context;
};

void* runContextJob(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), kContextThreadName);
  std::string failure;
  try {
    auto built = (*job->build)();
    if (built) {
      job->context = std::move(built).value();
      return nullptr;
    }
    failure = built.error();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  std::fprintf(stderr, "trellune: fatal error in thread '%s': %s\n", kContextThreadName, failure.c_str());
  std::fflush(stderr);
  return nullptr;
}

// Builds the context on a named thread with an 8 MiB stack; the main
// thread waits for it.
ShellContext buildContextOnThread(const ContextBuilder& build) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  ContextJob job{&build, std::nullopt};
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, runContextJob, &job); rc != 0)
    fatal("main", std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("trellune: the built-in context failed while it was being created\n", stderr);
    std::fflush(stderr);
    std::_Exit(kStartupFailure);
  }
  return std::move(*job.context);
}

Module namedModule(const char* name) {
  Module module;
  module.name = name;
  return module;
}

// The running shell: owns the context, the modules and the shared state.
class Shell {
 public:
  Shell(ShellContext context, ModuleList modules, InvokeKey key)
      : context_(std::move(context)),
        modules_(std::move(modules)),
        key_(std::move(key)),
        runtime_(*context_.identity) {}

  void connectWindowSystem() {
    GError* raw = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &raw)) {
      GErrorPtr error(raw);
      fatal("main",
            std::string("Failed to initialize gtk backend!: ") + (error ? error->message : "cannot open display"));
    }
    // No application id: every launch is an independent process.
    app_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &raw)) {
      GErrorPtr error(raw);
      fatal("main", std::string("Failed to initialize gtk backend!: ") + (error ? error->message : "unknown error"));
    }
  }

  void registerModules(std::vector<Module> core) {
    for (auto& module : core)
      if (auto status = modules_.registerModule(std::move(module)); !status) buildFailure(status.error());
    if (auto status = modules_.registerModule(channelModule()); !status) buildFailure(status.error());
    if (auto status = modules_.initialiseRemaining(); !status) buildFailure(status.error());
  }

  int run() {
    bridge_ = std::make_unique<Bridge>(std::move(key_), *context_.grant, modules_, runtime_, context_.bridgeScripts);
    windows_ = std::make_unique<WindowManager>(
        context_.defaultIcon, listeners_,
        WindowManager::Hooks{
            .prepareContext = [this](WebKitWebContext* c) { prepareContext(c); },
            .prepareWebView = [this](WebKitWebView* v, const WindowSpec& s) { prepareWebView(v, s); },
            .closeRequested = nullptr,
            .exitRequested = [this] { requestExit(0); },
        });
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer self) -> gboolean {
          static_cast<Shell*>(self)->ready();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    // Objects created for pages go first: the application's, then every
    // window's and web view's.
    runtime_.resources().clearAll();
    return exitCode_;
  }

 private:
  [[noreturn]] static void buildFailure(const std::string& diagnostic) {
    fatal("main", "Erreur au lancement de Trellune: " + diagnostic);
  }

  void ready() {
    if (auto status = windows_->openConfiguredWindows(context_.settings->windows); !status)
      fatal("main", "Failed to setup app: " + status.error());
    // The embedded assets need no set-up of their own.
  }

  // The bridge scheme and the local asset scheme, both secure.
  void prepareContext(WebKitWebContext* context) {
    bridge_->registerScheme(context);
    const std::string scheme(ids::kAssetScheme);
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer) {
          WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
          const auto* origin = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kOriginKey)) : nullptr;
          serveAssetRequest(request, origin ? origin : "null");
        },
        nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
  }

  void prepareWebView(WebKitWebView* view, const WindowSpec& windowSettings) {
    // The origin named to the local asset origin's readers, fixed from the
    // web view's first address.
    g_object_set_data_full(G_OBJECT(view), kOriginKey, g_strdup(webviewOriginText(windowSettings.url).c_str()), g_free);
    bridge_->attach(view, std::string(windowSettings.label), std::string(windowSettings.label));
  }

  void requestExit(int code) {
    exitCode_ = code;
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

  ShellContext context_;
  ModuleList modules_;
  InvokeKey key_;
  ShellRuntime runtime_;
  EventListenerTable listeners_;
  GObjectPtr<GtkApplication> app_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<WindowManager> windows_;
  GMainLoop* loop_ = nullptr;
  int exitCode_ = 0;
};

}  // namespace

std::vector<Module> coreModules() {
  // Modules whose commands come later carry their name and page script only.
  Module path = pathModule();
  path.script = scripts::pathModuleScript();
  Module event = namedModule("event");
  event.script = scripts::eventModuleScript();
  Module window = namedModule("window");
  window.script = scripts::windowModuleScript();

  std::vector<Module> modules;
  modules.push_back(std::move(path));
  modules.push_back(std::move(event));
  modules.push_back(std::move(window));
  modules.push_back(namedModule("webview"));
  modules.push_back(appModule());
  modules.push_back(resourcesModule());
  modules.push_back(imageModule());
  modules.push_back(namedModule("menu"));
  return modules;
}

int startShell(const ContextBuilder& buildContext, std::vector<Module> modules) {
  auto key = InvokeKey::generate();
  if (!key) fatal("main", key.error());

  ModuleList list;
  list.add(notificationModule());

  ShellContext context = buildContextOnThread(buildContext);

  Shell shell(std::move(context), std::move(list), std::move(key).value());
  shell.connectWindowSystem();
  shell.registerModules(std::move(modules));
  return shell.run();
}

}  // namespace trellune
