// Event module: lets the page API drop the callback of one event listener
// before it asks the shell to forget that listener.
'use strict';

Object.defineProperty(window, '@@EVENT_INTERNALS@@', {
  value: Object.freeze({
    unregisterListener: (event, eventId) => {
      const registry = window['@@EVENT_REGISTRY@@'];
      const listeners = registry && registry[event];
      const listener = listeners && listeners[eventId];
      if (listener) {
        window['@@INTERNALS@@'].unregisterCallback(listener.handlerId);
      }
    },
  }),
});
