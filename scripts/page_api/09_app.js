// `app`: the application's identity; the other members send commands that
// this shell refuses.

const { invoke, addPluginListener } = parts.core;
const { Image } = parts.image;

const appCall = (name, args) => invoke('plugin:app|' + name, args);

const app = {
  getName: () => appCall('name'),
  getVersion: () => appCall('version'),
  getIdentifier: () => appCall('identifier'),
  getBundleType: () => appCall('bundle_type'),
  supportsMultipleWindows: () => appCall('supports_multiple_windows'),
  getShellVersion: () => invoke('plugin:app|@@SHELL_VERSION_COMMAND@@'),
  defaultWindowIcon: async () => {
    const rid = await appCall('default_window_icon');
    return rid == null ? null : new Image(rid);
  },
  exit: (code = 0) => appCall('exit', { code }),
  hide: () => appCall('app_hide'),
  show: () => appCall('app_show'),
  setTheme: (theme) => appCall('set_app_theme', { theme }),
  setDockVisibility: (visible) => appCall('set_dock_visibility', { visible }),
  fetchDataStoreIdentifiers: () => appCall('fetch_data_store_identifiers'),
  removeDataStore: (uuid) => appCall('remove_data_store', { uuid }),
  onBackButtonPress: (handler) => addPluginListener('app', 'back-button', handler),
  BundleType: Object.freeze({ Nsis: 'nsis', Msi: 'msi', Deb: 'deb', Rpm: 'rpm', AppImage: 'appimage', App: 'app' }),
};

parts.app = { app };
