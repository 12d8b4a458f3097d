// Page bridge global object, first version: the `core` module with the
// bridge primitives and the `app` module's queries.
(function () {
  'use strict';

  const internals = window['@@INTERNALS@@'];

  function invoke(cmd, args = {}, options) {
    return internals.invoke(cmd, args, options);
  }

  const core = Object.freeze({
    invoke: invoke,
    transformCallback: (callback, once = false) => internals.transformCallback(callback, once),
    convertFileSrc: (filePath, protocol = 'asset') => internals.convertFileSrc(filePath, protocol),
    ['@@PRESENCE_TEST@@']: () => window['@@PRESENCE_FLAG@@'] === true,
    SERIALIZE_TO_IPC_FN: '@@TO_IPC_KEY@@',
  });

  const app = Object.freeze({
    getName: () => invoke('plugin:app|name'),
    getVersion: () => invoke('plugin:app|version'),
    getIdentifier: () => invoke('plugin:app|identifier'),
    getBundleType: () => invoke('plugin:app|bundle_type'),
    supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
    getShellVersion: () => invoke('plugin:app|@@SHELL_VERSION_COMMAND@@'),
  });

  window['@@GLOBAL@@'] = { core: core, app: app };
})();
