#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/environment.hpp"
#include "base/gobject_ptr.hpp"
#include "base/signal.hpp"
#include "window/desktop_theme.hpp"

namespace trellune {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
constexpr int kPortalTimeoutMs = 5000;
constexpr std::chrono::milliseconds kStartWait{1000};

// The number inside a setting value, however deeply it is wrapped in variants.
std::optional<std::uint32_t> schemeValue(GVariant* value) {
  // Takes a reference of its own, so that each round can release the variant it leaves. A value
  // wrapped twice around uint32 1 gives 1; any other inner type gives nothing, and the GTK
  // settings then decide.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<std::uint32_t> out;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  return out;
}

// The arguments of the portal's Read of the colour scheme.
GVariant* schemeQuery() { return g_variant_new("(ss)", kAppearance, kColorScheme); }

// The colour scheme in the portal's answer to that Read.
std::optional<std::uint32_t> schemeOfReply(GVariant* reply) {
  g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
  return schemeValue(value);
}

// The portal's colour scheme, asked and waited for on the calling thread;
// nothing when there is no bus, no portal or no such setting.
std::optional<std::uint32_t> readPortalScheme() {
  const auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return std::nullopt;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus.get(), kPortalName, kPortalPath, kSettingsInterface, "Read", schemeQuery(), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  return schemeOfReply(reply);
}

// Whether the session bus has an address without asking the bus machinery,
// which would otherwise try to start a bus of its own: in the environment, or
// the user's runtime folder's bus socket.
bool sessionBusKnown() {
  if (processEnv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const auto runtime = processEnv("XDG_RUNTIME_DIR");
  return runtime && g_file_test((*runtime + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

// The start's read of the portal, on a thread that ends with its answer and
// never touches the toolkit. The waiting side may give up and go; what the
// thread shares with it lives as long as either.
class StartRead {
 public:
  StartRead() : shared_(std::make_shared<Shared>()) {
    try {
      std::thread([shared = shared_] {
        auto scheme = readPortalScheme();
        const std::lock_guard lock(shared->mutex);
        shared->scheme = scheme;
        shared->done = true;
        shared->answered.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      shared_->done = true;  // no thread: the asynchronous read alone answers
    }
  }

  // The answer, when it comes within `wait`.
  std::optional<std::uint32_t> await(std::chrono::milliseconds wait) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->answered.wait_for(lock, wait, [this] { return shared_->done; })) return std::nullopt;
    return shared_->scheme;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<std::uint32_t> scheme;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace

struct DesktopTheme::State {
  std::function<void(Theme)> changed;
  std::optional<std::uint32_t> portalScheme;
  std::string themeVariable = processEnv("GTK_THEME").value_or("");
  // The toolkit's own dark preference: the setting's value before the shell
  // first set it, or as anyone but the shell set it since.
  bool toolkitPreferDark = false;
  bool applying = false;
  GObjectPtr<GDBusConnection> bus;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  guint subscription = 0;
  SignalConnections settingsHandlers;  // on the toolkit's settings, which outlive the state
  Theme last = Theme::Light;
  // Until settle() has taken it; none when a forced theme makes the portal
  // moot or no session bus is known.
  std::optional<StartRead> startRead;

  // Decides the theme, applies it to the toolkit's settings, and tells
  // `changed` when it differs from the last one (`announce` false at start).
  void refresh(bool announce = true) {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean preferDark = FALSE;
    g_autofree gchar* name = nullptr;
    if (settings != nullptr)
      g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &name, nullptr);
    const Theme now = desktopTheme({.portalScheme = portalScheme,
                                    .themeVariable = themeVariable,
                                    .toolkitPreferDark = toolkitPreferDark,
                                    .toolkitThemeName = name != nullptr ? name : ""});
    const gboolean wanted = now == Theme::Dark ? TRUE : FALSE;
    if (settings != nullptr && preferDark != wanted) {
      // The window, every dialog and the web view follow the setting.
      applying = true;
      g_object_set(settings, "gtk-application-prefer-dark-theme", wanted, nullptr);
      applying = false;
    }
    const bool differs = now != last;
    last = now;
    if (announce && differs && changed) changed(now);
  }
};

DesktopTheme::DesktopTheme(std::function<void(Theme)> changed) : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  if (state_->themeVariable.empty() && sessionBusKnown()) state_->startRead.emplace();

  if (GtkSettings* settings = gtk_settings_get_default()) {
    gboolean preferDark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, nullptr);
    state_->toolkitPreferDark = preferDark != FALSE;
    state_->settingsHandlers +=
        connectSignal(settings, "notify::gtk-application-prefer-dark-theme", state_.get(),
                      [](State& state, GObject* object, GParamSpec*) {
                        if (state.applying) return;
                        gboolean value = FALSE;
                        g_object_get(object, "gtk-application-prefer-dark-theme", &value, nullptr);
                        state.toolkitPreferDark = value != FALSE;
                        state.refresh();
                      });
    state_->settingsHandlers += connectSignal(settings, "notify::gtk-theme-name", state_.get(),
                                              [](State& state, GObject*, GParamSpec*) { state.refresh(); });
  }
  state_->refresh(false);

  // The portal is optional: without a session bus or a portal, the GTK
  // settings decide. Replies arrive on the main context.
  using WeakState = std::weak_ptr<State>;
  const AsyncReady busReady = asyncReady(std::make_unique<WeakState>(state_), [](std::unique_ptr<WeakState> weak,
                                                                                 GObject*, GAsyncResult* result) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    auto state = weak->lock();
    if (bus == nullptr || !state) {
      if (bus != nullptr) g_object_unref(bus);
      return;
    }
    state->bus = GObjectPtr<GDBusConnection>::adopt(bus);
    const auto changed = bindCallback(state.get(), [](State& s, GDBusConnection*, const gchar*, const gchar*,
                                                      const gchar*, const gchar*, GVariant* parameters) {
      const gchar* ns = nullptr;
      const gchar* key = nullptr;
      GVariant* value = nullptr;
      g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
      if (g_strcmp0(key, kColorScheme) == 0) {
        s.portalScheme = schemeValue(value);
        s.refresh();
      }
      g_variant_unref(value);
    });
    state->subscription = g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                                             kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
                                                             changed.function, changed.data, nullptr);
    const AsyncReady readReady = asyncReady(
        std::make_unique<WeakState>(state), [](std::unique_ptr<WeakState> weak, GObject* source, GAsyncResult* res) {
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
          if (reply == nullptr) return;
          if (auto s = weak->lock()) {
            s->portalScheme = schemeOfReply(reply);
            s->refresh();
          }
          g_variant_unref(reply);
        });
    // Read once more now that changes are heard: one made since the start's
    // read would otherwise be missed.
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read", schemeQuery(),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs,
                           state->cancellable.get(), readReady.ready, readReady.data);
  });
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable.get(), busReady.ready, busReady.data);
}

DesktopTheme::~DesktopTheme() {
  g_cancellable_cancel(state_->cancellable.get());
  if (state_->bus && state_->subscription != 0)
    g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
  state_->settingsHandlers.disconnect();  // the state may outlive this a moment, in a reply under way
}

Theme DesktopTheme::current() const { return state_->last; }

void DesktopTheme::settle() {
  if (!state_->startRead) return;
  const auto scheme = state_->startRead->await(kStartWait);
  state_->startRead.reset();
  // An answer of the watch that came first is as new as this one.
  if (!scheme || state_->portalScheme) return;
  state_->portalScheme = scheme;
  state_->refresh(false);
}

}  // namespace trellune
