// The labels of the window and of the web view this page lives in.
(function () {
  'use strict';

  Object.defineProperty(window['@@INTERNALS@@'], 'metadata', {
    value: Object.freeze({
      currentWindow: Object.freeze({ label: '@@WINDOW_LABEL@@' }),
      currentWebview: Object.freeze({ label: '@@WEBVIEW_LABEL@@' }),
    }),
  });
})();
