// The page API outside the shell, for unit tests of the hosted application:
// installPageApi(window, { invoke }) runs on `window` the very scripts that
// the shell injects into every page (page-scripts.js, which the build writes
// from scripts/ with the identifiers filled in), with the internal bridge's
// transport replaced by `invoke`, which answers every command in the shell's
// place. The `mocks` module of the installed API works as in the shell, and
// its clearMocks brings `invoke` back.
'use strict';

const { identifiers, scripts } = require('./page-scripts.js');

// The scripts in the order in which the shell injects them
// (engine/page_script_injection_gtk.cpp; the module scripts in the order the
// modules are registered). The shell's two transport scripts talk to the web
// engine; the transport below takes their place, right after the bootstrap.
const kBeforeTransport = ['bootstrap.js'];
const kAfterTransport = [
  'metadata.js',
  'core_bridge.js',
  'notification_module.js',
  'path_module.js',
  'event_module.js',
  'window_module.js',
  'core_api.js',
  'notification_api.js',
];

// One script's text with its run-time values written in as JSON literals;
// a value the options do not give (the invoke key) is null.
function scriptText(file, values) {
  const script = scripts[file];
  if (script === undefined) {
    throw new Error(`page-scripts.js has no ${file}: the package was built from other page scripts`);
  }
  let text = script.pieces[0];
  script.slots.forEach((slot, i) => {
    text += (slot in values ? JSON.stringify(values[slot]) : 'null') + script.pieces[i + 1];
  });
  return script.module ? `(function () { ${text} })();` : text;
}

const tagOf = (value) => Object.prototype.toString.call(value);

// What the shell would receive: the arguments as JSON (maps as objects,
// bytes as arrays of numbers, channels and resources in their serialised
// form), or raw bytes as a Uint8Array.
function crossing(payload) {
  if (payload === undefined) {
    return undefined;
  }
  if (tagOf(payload) === '[object ArrayBuffer]') {
    return new Uint8Array(payload.slice(0));
  }
  if (ArrayBuffer.isView(payload)) {
    return new Uint8Array(payload.buffer.slice(payload.byteOffset, payload.byteOffset + payload.byteLength));
  }
  const text = JSON.stringify(payload, (key, value) => {
    if (value === null || typeof value !== 'object') {
      return value;
    }
    const tag = tagOf(value);
    if (tag === '[object Map]') {
      return Object.fromEntries(value);
    }
    if (tag === '[object Uint8Array]') {
      return Array.from(value);
    }
    if (tag === '[object ArrayBuffer]') {
      return Array.from(new Uint8Array(value));
    }
    const hook = value[identifiers.TO_IPC_KEY];
    return typeof hook === 'function' ? hook.call(value, key) : value;
  });
  return text === undefined ? undefined : JSON.parse(text);
}

function noHandler(cmd) {
  throw new Error(`installPageApi: no invoke handler was given, so nothing answers ${cmd}`);
}

// The internal bridge's transport: each invocation goes to `answer` on a
// later turn, as a reply from the shell would come; its value (null for
// undefined) or its throw settles the page's promise.
function installTransport(internals, answer) {
  function postMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    Promise.resolve()
      .then(() => answer(cmd, crossing(payload), options))
      .then(
        (value) => internals.runCallback(callback, value === undefined ? null : value),
        (reason) => internals.runCallback(error, reason));
  }
  Object.defineProperty(internals, 'postMessage', { value: Object.freeze(postMessage) });
  // The core bridge hands over its receiver of the shell's deliveries; no
  // delivery comes here, since answers settle the callbacks directly.
  Object.defineProperty(internals, 'acceptReceiver', { value: Object.freeze(() => {}) });
}

function installPageApi(window, options = {}) {
  // Its eval must run scripts with the window as their global object.
  if (window === null || typeof window !== 'object' || typeof window.eval !== 'function' ||
      window.eval('this') !== window) {
    throw new TypeError('installPageApi needs a window that runs scripts, for example ' +
      "new JSDOM(html, { runScripts: 'outside-only' }).window");
  }
  if (window[identifiers.PRESENCE_FLAG] === true) {
    throw new Error('installPageApi: the page API is already installed on this window; use a new window');
  }
  const answer = typeof options.invoke === 'function' ? options.invoke : noHandler;
  const windowLabel = options.windowLabel === undefined ? 'main' : String(options.windowLabel);
  const webviewLabel = options.webviewLabel === undefined ? windowLabel : String(options.webviewLabel);
  const values = { WINDOW_LABEL: windowLabel, WEBVIEW_LABEL: webviewLabel };
  // An indirect eval: each script runs in the window's own realm, with the
  // window as its global object, as a page script does.
  const run = (file) => window.eval(scriptText(file, values));

  kBeforeTransport.forEach(run);
  installTransport(window[identifiers.INTERNALS], answer);
  kAfterTransport.forEach(run);
  return window[identifiers.GLOBAL];
}

module.exports = { installPageApi };
