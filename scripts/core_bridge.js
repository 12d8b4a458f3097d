// Core bridge: the callback registry and `invoke` on the internal bridge
// object, and the function the shell calls to dispatch events.
(function () {
  'use strict';

  const internals = window['@@INTERNALS@@'];

  // Defines one member: not writable, not enumerable, not configurable.
  function define(target, name, value) {
    Object.defineProperty(target, name, { value: value });
  }

  define(internals, '@@PATTERN_PROPERTY@@', Object.freeze({ pattern: '@@PATTERN_VALUE@@' }));

  // With this pattern, messages go to the transport unchanged.
  define(internals, 'ipc', Object.freeze(function ipc(message) {
    internals.postMessage(message);
  }));

  const callbacks = new Map();

  // Random ids are drawn from a batch filled in place: filling a new typed
  // array for every id made the engine allocate and free a buffer each time.
  const randomIds = new Uint32Array(64);
  let nextRandom = randomIds.length;

  function newCallbackId() {
    let id;
    do {
      if (nextRandom === randomIds.length) {
        crypto.getRandomValues(randomIds);
        nextRandom = 0;
      }
      id = randomIds[nextRandom];
      nextRandom += 1;
    } while (callbacks.has(id));
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // With `once`, the registration is removed just before the callback runs.
  function transformCallback(callback, once = false) {
    const id = newCallbackId();
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id);
      }
      return typeof callback === 'function' ? callback(data) : undefined;
    });
    return id;
  }

  // The shell delivers every result, channel message and event through here.
  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback === undefined) {
      console.warn(`[bridge] no callback with id ${id}: this can happen when the page is reloaded ` +
        'while the shell is still working on an asynchronous operation');
      return;
    }
    callback(data);
  }

  // The shell's replies to posted messages: one array [id, data]. A call
  // with one JSON argument is read by the engine's JSON reader, where a
  // call with two would be compiled as a new script for every reply.
  function deliver(entry) {
    runCallback(entry[0], entry[1]);
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  // Actions waiting for `ipc`; with the scripts in their normal order it
  // exists before any page script runs and the queue stays empty.
  const waiting = [];
  let pollTimer = null;

  function whenIpcReady(action) {
    if (waiting.length === 0 && typeof internals.ipc === 'function') {
      action();
      return;
    }
    waiting.push(action);
    if (pollTimer === null) {
      pollTimer = setInterval(() => {
        if (typeof internals.ipc !== 'function') {
          return;
        }
        clearInterval(pollTimer);
        pollTimer = null;
        for (const queued of waiting.splice(0)) {
          queued();
        }
      }, 50);
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((reason) => {
        reject(reason);
        unregisterCallback(callback);
      }, true);
      whenIpcReady(() => {
        try {
          internals.ipc({ cmd, callback, error, payload, options });
        } catch (failure) {
          unregisterCallback(callback);
          unregisterCallback(error);
          reject(failure);
        }
      });
    });
  }

  define(internals, 'transformCallback', transformCallback);
  define(internals, 'unregisterCallback', unregisterCallback);
  define(internals, 'runCallback', runCallback);
  define(internals, 'deliver', deliver);
  define(internals, 'callbacks', callbacks);
  define(internals, 'convertFileSrc', convertFileSrc);
  define(internals, 'invoke', invoke);

  // Event dispatch: the shell names the event and the ids of the listeners
  // that should receive it; the registry maps those ids to page callbacks.
  define(window, '@@EVENT_DISPATCH@@', function (eventData, ids) {
    const registry = window['@@EVENT_REGISTRY@@'];
    const listeners = registry && registry[eventData.event];
    if (!listeners) {
      return;
    }
    for (const id of ids) {
      const listener = listeners[id];
      if (listener) {
        // Each listener gets its own event object, so one that keeps it
        // never sees the id of a later listener.
        runCallback(listener.handlerId, Object.assign({}, eventData, { id }));
      }
    }
  });
})();
