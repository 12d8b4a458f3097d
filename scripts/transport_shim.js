// The global `ipc` object: its postMessage hands one text to the web
// engine's "ipc" script message handler.
(function () {
  'use strict';

  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers['@@IPC_HANDLER@@'];
  // Bound now, before any page script could replace the handler's method.
  const post = handler ? handler.postMessage.bind(handler) : null;

  function postMessage(message) {
    if (post === null) {
      throw new Error('the shell message handler is not available');
    }
    return post(message);
  }

  // Writable and configurable, so that a page declaring its own `ipc`
  // still loads; the bridge itself keeps its own reference to the handler.
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: postMessage }),
    writable: true,
    configurable: true,
  });
})();
