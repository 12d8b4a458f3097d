// Core bridge: the callback registry and `invoke` on the internal bridge
// object, and the page's event dispatch, which deliveries of events reach
// through the transport's guarded entry.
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

  // Captured now, before any page script runs; called as plain functions.
  const parseJson = JSON.parse;
  const apply = Reflect.apply;
  const promiseThen = Promise.prototype.then;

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
  define(internals, 'callbacks', callbacks);
  define(internals, 'convertFileSrc', convertFileSrc);
  define(internals, 'invoke', invoke);

  // Event dispatch: the shell names the event and the ids of the listeners
  // that should receive it; the registry maps those ids to page callbacks.
  function dispatchEvent(eventData, ids) {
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
  }
  define(window, '@@EVENT_DISPATCH@@', dispatchEvent);

  // Records listener `id` of `event` in the page's event registry.
  function recordListener(event, id, target, handlerId) {
    if (window['@@EVENT_REGISTRY@@'] === undefined) {
      Object.defineProperty(window, '@@EVENT_REGISTRY@@', { value: Object.create(null) });
    }
    const registry = window['@@EVENT_REGISTRY@@'];
    if (registry[event] === undefined) {
      registry[event] = Object.create(null);
    }
    Object.defineProperty(registry[event], id, { value: { target, handlerId }, configurable: true });
  }

  // A value as the shell sent it: JSON as it is, JSON text (a large value,
  // parsed here rather than compiled), bytes as numbers, or the id of a
  // body queued in the shell, which the channel-fetch command brings.
  function withValue(encoding, value, use) {
    if (encoding === 'text') {
      use(parseJson(value));
    } else if (encoding === 'bytes') {
      use(new Uint8Array(value).buffer);
    } else if (encoding === 'fetch') {
      const options = { headers: { '@@CHANNEL_ID_HEADER@@': String(value) } };
      apply(promiseThen, invoke('@@CHANNEL_FETCH_COMMAND@@', null, options), [use, console.error]);
    } else {
      use(value);
    }
  }

  // What the delivery entry hands over once the token has matched, the
  // token and id first:
  //   [t, id, 'reply', encoding, value]           the callback `id`
  //   [t, id, 'message', encoding, value, index]  message `index` of channel `id`
  //   [t, id, 'end', index]                       the end of channel `id`
  //   [t, id, 'event', encoding, payload, event, listenerIds]
  //   [t, id, 'listen', event, target, handlerId] listener `id` joins the registry
  function receive(entry) {
    const id = entry[1];
    const kind = entry[2];
    if (kind === 'reply') {
      withValue(entry[3], entry[4], (value) => runCallback(id, value));
    } else if (kind === 'message') {
      const index = entry[5];
      withValue(entry[3], entry[4], (message) => runCallback(id, { message, index }));
    } else if (kind === 'end') {
      runCallback(id, { end: true, index: entry[3] });
    } else if (kind === 'event') {
      const event = entry[5];
      const ids = entry[6];
      withValue(entry[3], entry[4], (payload) => dispatchEvent({ event, payload }, ids));
    } else if (kind === 'listen') {
      recordListener(entry[3], id, entry[4], entry[5]);
    }
  }
  internals.acceptReceiver(receive);

  // Back from the page cache: the shell set this document's listeners
  // aside when the next one came, and takes them up again on hearing its
  // token.
  window.addEventListener('pageshow', (event) => {
    if (event.persisted) {
      invoke('@@DOCUMENT_RESUME_COMMAND@@', null).catch(() => {});
    }
  });
})();
