// The shell-presence flag and the internal bridge object, which the
// following scripts fill in.
(function () {
  'use strict';

  Object.defineProperty(window, '@@PRESENCE_FLAG@@', { value: true });

  if (window['@@INTERNALS@@'] === undefined) {
    Object.defineProperty(window, '@@INTERNALS@@', { value: { plugins: {} } });
  }
})();
