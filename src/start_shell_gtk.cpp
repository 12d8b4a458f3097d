#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/gobject_ptr.hpp"
#include "base/main_thread.hpp"
#include "base/signal.hpp"
#include "base/task_runtime.hpp"
#include "bridge/command_manifest.hpp"
#include "bridge/invoke_key.hpp"
#include "bridge/module_list.hpp"
#include "bridge/runtime.hpp"
#include "config/identifiers.hpp"
#include "engine/bridge_gtk.hpp"
#include "engine/web_engine_gtk.hpp"
#include "engine/webview_registry_gtk.hpp"
#include "notify/bus_address.hpp"
#include "notify/desktop_notification.hpp"
#include "notify/notify_sender_gio.hpp"
#include "src/shell_modules.hpp"
#include "src/start_shell.hpp"
#include "window/menus_gtk.hpp"
#include "window/window_manager_gtk.hpp"

namespace trellune {
namespace {

constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;
constexpr const char* kContextThreadName = "context-creator";
constexpr const char* kMainThreadName = "main";
constexpr int kStartupFailure = 101;

// Ends a failed start-up: the fatal-error report of `thread`, then `after`
// when given, and exit status 101 at once, without unwinding or running
// any exit handler. Only startShell calls it; every step before it returns
// its status.
[[noreturn]] void endStartup(const char* thread, const Error& error, const char* after = nullptr) {
  std::fprintf(stderr, "trellune: fatal error in thread '%s': %s\n", thread, error.describe().c_str());
  if (after != nullptr) std::fputs(after, stderr);
  std::fflush(stderr);
  std::_Exit(kStartupFailure);
}

// What the context's thread is given and what it leaves: the context, or
// the builder's error (a thrown exception included).
struct ContextJob {
  const ContextBuilder* build;
  Result<ShellContext> outcome = fail("threads should not terminate unexpectedly");
};

void* runContextJob(ContextJob& job) {
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job.outcome = (*job.build)();
  } catch (const std::exception& e) {
    job.outcome = fail(e.what());
  } catch (...) {
    job.outcome = fail("unknown failure");
  }
  return nullptr;
}

// Starts the thread that builds the context, named and with an 8 MiB
// stack; fails with the system's error.
Result<pthread_t> startContextThread(ContextJob& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  const auto run = bindCallback(&job, [](ContextJob& j) -> void* { return runContextJob(j); });
  const int rc = pthread_create(&thread, &attr, run.function, run.data);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::strerror(rc));
  return thread;
}

// What runs in the background for the whole life of the shell: the task
// runtime, and the sender of desktop notifications. Made before anything
// that uses them and handed down; they go last.
struct Background {
  TaskRuntime tasks;
  NotifySender notifications{nullptr, DeliveryLimits{}, [] { return sessionBusAddress(BusEnvironment::current()); }};
};

// The running shell: owns the context, the modules and the shared state.
class Shell {
 public:
  Shell(ShellContext context, ModuleList modules, InvokeKey key, Background& background)
      : context_(std::move(context)),
        modules_(std::move(modules)),
        key_(std::move(key)),
        background_(background),
        runtime_(*context_.identity) {}

  // Fails with the toolkit's error.
  Status connectWindowSystem() {
    // The identifier names the program to the desktop: it becomes the X11
    // window class (both halves of WM_CLASS) and the Wayland application id,
    // which is how docks and switchers match the window to its desktop entry.
    const std::string identifier(ids::kIdentifier);
    g_set_prgname(identifier.c_str());
    GError* raw = nullptr;
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &raw)) {
      GErrorPtr error(raw);
      return fail(error ? error->message : "cannot open display");
    }
    // Set after initialisation, which derives a capitalised class of its own.
    gdk_set_program_class(identifier.c_str());
    // No application id: every launch is an independent process.
    app_ = GObjectPtr<GtkApplication>::adopt(gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &raw)) {
      GErrorPtr error(raw);
      return fail(error ? error->message : "unknown error");
    }
    return okStatus();
  }

  // The core modules and the channel-data module, each set up as it is
  // registered; then the modules added before (the notification module);
  // then the check of every module's commands against the catalogue. The
  // first failure stops the build.
  Status registerModules(std::vector<Module> registered) {
    for (auto& module : registered) TRELLUNE_CHECK(modules_.registerModule(std::move(module)));
    TRELLUNE_CHECK(modules_.initialiseRemaining());
    return checkCommandManifest(modules_.modules(), moduleCommandTables(), unregisteredCatalogueModules());
  }

  // The web engine and the window layer, each made after what it uses: the
  // web view records, the page bridge over them, the web engine (its
  // contexts take the bridge's scheme, its web views the bridge), the
  // windows around the web views, the menus of the windows, and the hosts
  // through which command modules reach them. Nothing is reached before it
  // exists; the windows open in the event loop's first turn (run()).
  void createWindowLayer() {
    webviews_ = std::make_unique<WebviewRegistry>();
    // What a page registered goes with its document; its objects go with
    // the web view.
    webviews_->onDocumentGone([this](const WebviewRecord& record) { runtime_.forgetPage(record.label, false); });
    webviews_->onEnded([this](const std::string& label) { runtime_.forgetPage(label, true); });
    bridge_ = std::make_unique<Bridge>(std::move(key_), *context_.grant, modules_, runtime_, *webviews_,
                                       context_.bridgeScripts);
    engine_ = std::make_unique<WebEngine>(*webviews_, background_.tasks, *bridge_,
                                          WebEngine::Hooks{.tell = [this](const UserNotice& notice) { tell(notice); }});
    windows_ = std::make_unique<WindowManager>(
        context_.defaultIcon, *engine_, runtime_.events(),
        WindowManager::Hooks{
            .filesDragged = [this](const std::vector<std::string>& paths) { runtime_.allowFileAccess(paths); },
            .exitRequested = [this] { requestExit(0); },
        });
    runtime_.attachHosts(*windows_, *webviews_);
    menus_ = std::make_unique<MenusGtk>(MenusGtk::Hooks{
        .window = [this](std::string_view label) { return windows_->window(label); },
        .webView = [this](GtkWindow* window) -> WebKitWebView* {
          const WebviewRecord* record = webviews_->findIn(window);
          return record != nullptr ? record->view : nullptr;
        },
        // After the menu has finished with the
        // activation; then as if the user closed
        // every window.
        .quit = [this] { main_thread::post([this] { windows_->closeAll(); }); },
    });
    runtime_.attachMenus(*menus_);
  }

  // The event loop until the last window has gone, and its exit status; or
  // the error of the loop's first turn, which could not open the windows.
  Result<int> run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    const SourceHandle start = addIdle(
        this,
        [](Shell& shell) -> gboolean {
          shell.ready();
          return G_SOURCE_REMOVE;
        },
        G_PRIORITY_HIGH);
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    // A start-up that failed ends as it stands; nothing is taken down.
    if (setupFailure_) return std::move(*setupFailure_);
    // Objects created for pages go first: the application's, then every
    // window's and web view's.
    runtime_.resources().clearAll();
    runtime_.detachHosts();
    return exitCode_;
  }

 private:
  // The loop's first turn; a window that cannot be made ends the loop at
  // once, and run() hands its error to startShell.
  void ready() {
    if (auto status = windows_->openConfiguredWindows(context_.settings->windows); !status) {
      setupFailure_ = std::move(status).failure();
      g_main_loop_quit(loop_);
    }
    // The embedded assets need no set-up of their own.
  }

  // A notice of the shell's own, under the executable's name and icon.
  void tell(const UserNotice& notice) {
    const std::string executable = executableFileName("trellune");
    DesktopNotification notification;
    notification.appName = executable;
    notification.appIcon = executable;
    notification.summary = notice.title;
    notification.body = notice.body;
    notification.plainBody = true;  // a file's name is shown as it is, never read as markup
    background_.notifications.deliver(std::move(notification));
  }

  void requestExit(int code) {
    exitCode_ = code;
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

  ShellContext context_;
  ModuleList modules_;
  InvokeKey key_;
  Background& background_;
  ShellRuntime runtime_;
  GObjectPtr<GtkApplication> app_;
  // In the order they are made (createWindowLayer), so each goes after what
  // uses it; the menus are the one exception.
  std::unique_ptr<WebviewRegistry> webviews_;
  // Outlives the engine, whose contexts and web views reach it. Its held
  // requests are let go of when their web views end, with the windows.
  std::unique_ptr<Bridge> bridge_;
  // Destroyed after the windows: it holds the contexts and their cookie
  // stores.
  std::unique_ptr<WebEngine> engine_;
  // Made after the windows, which it finds by label, but destroyed after
  // them too, since it watches their menu bars; it does not reach the
  // windows once the event loop has ended.
  std::unique_ptr<MenusGtk> menus_;
  std::unique_ptr<WindowManager> windows_;
  GMainLoop* loop_ = nullptr;
  int exitCode_ = 0;
  std::optional<Error> setupFailure_;
};

}  // namespace

int startShell(const ContextBuilder& buildContext, std::vector<Module> modules) {
  main_thread::capture();
  auto key = InvokeKey::generate();
  if (!key) endStartup(kMainThreadName, key.failure());

  Background background;
  ShellModules shellList = shellModules(
      std::move(modules), [&background](DesktopNotification n) { background.notifications.deliver(std::move(n)); });
  ModuleList list;
  list.add(std::move(shellList.notification));

  // The context is built on its own thread while this one waits; a
  // failure there is that thread's report, and nothing else starts.
  ContextJob job{&buildContext};
  auto thread = startContextThread(job);
  if (!thread)
    endStartup(kMainThreadName, prefixed("unable to create thread with 8MiB stack: ", std::move(thread).failure()));
  pthread_join(*thread, nullptr);
  if (!job.outcome)
    endStartup(kContextThreadName, job.outcome.failure(),
               "trellune: the built-in context failed while it was being created\n");

  Shell shell(std::move(job.outcome).value(), std::move(list), std::move(key).value(), background);
  if (auto status = shell.connectWindowSystem(); !status)
    endStartup(kMainThreadName, prefixed("Failed to initialize gtk backend!: ", std::move(status).failure()));
  if (auto status = shell.registerModules(std::move(shellList.registered)); !status)
    endStartup(kMainThreadName, prefixed("Erreur au lancement de Trellune: ", std::move(status).failure()));
  shell.createWindowLayer();
  auto exitStatus = shell.run();
  if (!exitStatus) endStartup(kMainThreadName, prefixed("Failed to setup app: ", std::move(exitStatus).failure()));
  return *exitStatus;
}

}  // namespace trellune
