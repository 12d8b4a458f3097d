// `app`: the application's identity; the other members send commands that
// this shell refuses.

const { invoke, addPluginListener } = parts.core;
const { Image } = parts.image;

const app = {
  getName: () => invoke('@@app|name@@'),
  getVersion: () => invoke('@@app|version@@'),
  getIdentifier: () => invoke('@@app|identifier@@'),
  getBundleType: () => invoke('@@app|bundle_type@@'),
  supportsMultipleWindows: () => invoke('@@app|supports_multiple_windows@@'),
  getShellVersion: () => invoke('plugin:app|@@SHELL_VERSION_COMMAND@@'),
  defaultWindowIcon: async () => {
    const rid = await invoke('@@app|default_window_icon@@');
    return rid == null ? null : new Image(rid);
  },
  exit: (code = 0) => invoke('@@app|exit@@', { code }),
  hide: () => invoke('@@app|app_hide@@'),
  show: () => invoke('@@app|app_show@@'),
  setTheme: (theme) => invoke('@@app|set_app_theme@@', { theme }),
  setDockVisibility: (visible) => invoke('@@app|set_dock_visibility@@', { visible }),
  fetchDataStoreIdentifiers: () => invoke('@@app|fetch_data_store_identifiers@@'),
  removeDataStore: (uuid) => invoke('@@app|remove_data_store@@', { uuid }),
  onBackButtonPress: (handler) => addPluginListener('app', 'back-button', handler),
  BundleType: Object.freeze({ Nsis: 'nsis', Msi: 'msi', Deb: 'deb', Rpm: 'rpm', AppImage: 'appimage', App: 'app' }),
};

parts.app = { app };
