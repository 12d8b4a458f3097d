// The labels of the window and of the web view this page lives in.
(function () {
  'use strict';

  Object.defineProperty(window['@@INTERNALS@@'], 'metadata', {
    value: Object.freeze({
      currentWindow: Object.freeze({ label: "@@SLOT:WINDOW_LABEL@@" }),
      currentWebview: Object.freeze({ label: "@@SLOT:WEBVIEW_LABEL@@" }),
    }),
  });
})();
