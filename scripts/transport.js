// Transport: defines postMessage on the internal bridge object. An
// invocation goes to the shell as a POST request on the "ipc" scheme; after
// the scheme has failed once in this document, invocations go as JSON texts
// to the "ipc" script message handler instead.
//
// The invoke key lives only in the constant below. Everything that handles
// it is captured here, before any page script runs, and every object that
// holds it has a null prototype, so a page that later replaces globals,
// prototypes, getters or setters never gets to see it.
//
// The document token is drawn here when the document starts and kept the
// same way. Every invocation carries it (the document-token header), and
// the shell hands it back first in everything it delivers, through the one
// entry defined below: a delivery whose token is not this document's is
// dropped before anything the page can replace is touched. The shell's
// script can run in the document that follows the one it was meant for (the
// engine evaluates in whatever document the view holds when it gets there),
// so this check, not the shell's, is what keeps one document's data from
// the next.
(function () {
  'use strict';

  const INVOKE_KEY = '@@INVOKE_KEY@@';

  // 128 random bits as 32 hexadecimal digits.
  const DOCUMENT_TOKEN = (() => {
    const words = new Uint32Array(4);
    crypto.getRandomValues(words);
    let text = '';
    for (let i = 0; i < words.length; i += 1) {
      text += (words[i] + 0x100000000).toString(16).slice(1);
    }
    return text;
  })();

  const internals = window['@@INTERNALS@@'];
  const nativeFetch = window.fetch.bind(window);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers['@@IPC_HANDLER@@'];
  const postToHandler = handler ? handler.postMessage.bind(handler) : null;

  const stringify = JSON.stringify;
  const create = Object.create;
  const keys = Object.keys;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const getOwnPropertyDescriptor = Object.getOwnPropertyDescriptor;
  const getPrototypeOf = Object.getPrototypeOf;
  const objectPrototype = Object.prototype;
  const apply = Reflect.apply;
  const isArray = Array.isArray;
  const arraySlice = Array.prototype.slice;
  const isView = ArrayBuffer.isView;
  const NativeUint8Array = Uint8Array;
  const toText = String;
  const encodeComponent = encodeURIComponent;
  const warn = console.warn.bind(console);
  const promiseThen = Promise.prototype.then;
  const toLowerCase = String.prototype.toLowerCase;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const trim = String.prototype.trim;

  function getterOf(prototype, name) {
    return getOwnPropertyDescriptor(prototype, name).get;
  }
  const typedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
  const typedArrayTag = getterOf(typedArrayPrototype, Symbol.toStringTag);
  const bufferByteLength = getterOf(ArrayBuffer.prototype, 'byteLength');
  const mapSize = getterOf(Map.prototype, 'size');
  const mapForEach = Map.prototype.forEach;
  const responseHeaders = getterOf(Response.prototype, 'headers');
  const headersGet = Headers.prototype.get;
  const readJson = Response.prototype.json;
  const readText = Response.prototype.text;
  const readBytes = Response.prototype.arrayBuffer;

  // Header names the transport sets itself, lower-cased; same-named headers
  // of the invocation's options give way to them.
  const OWN_HEADERS = create(null);
  for (const name of ['content-type', '@@CALLBACK_HEADER@@', '@@ERROR_HEADER@@', '@@INVOKE_KEY_HEADER@@',
    '@@DOCUMENT_TOKEN_HEADER@@']) {
    OWN_HEADERS[apply(toLowerCase, name, [])] = true;
  }

  const DOCUMENT_HEADER_LOWER = apply(toLowerCase, '@@DOCUMENT_TOKEN_HEADER@@', []);

  let schemeFailed = false;

  function then(promise, onFulfilled, onRejected) {
    return apply(promiseThen, promise, [onFulfilled, onRejected]);
  }

  // Brand check through a captured built-in getter: runs no page code.
  function hasBrand(getter, value) {
    try {
      apply(getter, value, []);
      return true;
    } catch {
      return false;
    }
  }

  // A plain array of the view's bytes; slice creates its elements without
  // going through setters that a page may put on Array.prototype.
  function bytesOf(view) {
    return apply(arraySlice, view, []);
  }

  // JSON replacer: a Map becomes an object of its entries, bytes become
  // arrays of numbers, and an object carrying the serialisation hook is
  // replaced by what the hook returns.
  function toIpcValue(key, value) {
    // Only objects are looked into: a property read on a string could hand
    // that string (perhaps the invoke key) to a getter on String.prototype.
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) {
      return value;
    }
    // Arrays and plain objects skip the brand checks below, each of which
    // throws on a value without that brand (costly in the engine).
    if (isArray(value) || isPlain(value)) {
      const plainHook = value['@@TO_IPC_KEY@@'];
      return typeof plainHook === 'function' ? apply(plainHook, value, [key]) : value;
    }
    if (hasBrand(mapSize, value)) {
      const entries = create(null);
      apply(mapForEach, value, [(entry, name) => {
        entries[name] = entry;
      }]);
      return entries;
    }
    if (apply(typedArrayTag, value, []) === 'Uint8Array') {
      return bytesOf(value);
    }
    if (hasBrand(bufferByteLength, value)) {
      return bytesOf(new NativeUint8Array(value));
    }
    const hook = value['@@TO_IPC_KEY@@'];
    return typeof hook === 'function' ? apply(hook, value, [key]) : value;
  }

  // Reads the message's members once, so that both transports send the same.
  function readMessage(message) {
    const record = create(null);
    record.cmd = message.cmd;
    record.callback = message.callback;
    record.error = message.error;
    record.payload = message.payload;
    record.options = message.options;
    return record;
  }

  function isObject(value) {
    return value !== null && (typeof value === 'object' || typeof value === 'function');
  }

  // An object made by a literal or with a null prototype.
  function isPlain(value) {
    const proto = getPrototypeOf(value);
    return proto === objectPrototype || proto === null;
  }

  // Own enumerable members of a page object, copied into a null-prototype one.
  function copyOf(source) {
    const copy = create(null);
    if (isObject(source)) {
      const names = keys(source);
      for (let i = 0; i < names.length; i += 1) {
        copy[names[i]] = source[names[i]];
      }
    }
    return copy;
  }

  function requestHeaders(record, contentType) {
    const headers = create(null);
    const extra = isObject(record.options) ? record.options.headers : undefined;
    if (isObject(extra)) {
      const names = keys(extra);
      for (let i = 0; i < names.length; i += 1) {
        const name = names[i];
        if (OWN_HEADERS[apply(toLowerCase, name, [])] !== true) {
          headers[name] = toText(extra[name]);
        }
      }
    }
    headers['Content-Type'] = contentType;
    headers['@@CALLBACK_HEADER@@'] = toText(record.callback);
    headers['@@ERROR_HEADER@@'] = toText(record.error);
    headers['@@INVOKE_KEY_HEADER@@'] = INVOKE_KEY;
    headers['@@DOCUMENT_TOKEN_HEADER@@'] = DOCUMENT_TOKEN;
    return headers;
  }

  // Resolves to the callback id and the value that the reply delivers.
  function readReply(record, response) {
    const headers = apply(responseHeaders, response, []);
    const target = apply(headersGet, headers, ['@@RESPONSE_HEADER@@']) === 'ok' ? record.callback : record.error;
    const contentType = apply(headersGet, headers, ['Content-Type']) || '';
    const comma = apply(indexOf, contentType, [',']);
    const mime = apply(trim, comma === -1 ? contentType : apply(slice, contentType, [0, comma]), []);
    const read = mime === 'application/json' ? readJson : mime === 'text/plain' ? readText : readBytes;
    return then(apply(read, response, []), (value) => {
      const reply = create(null);
      reply.target = target;
      reply.value = value;
      return reply;
    });
  }

  // The invocation's own headers with the document token: the page's
  // values as they are (the shell reads and checks them), a same-named
  // header of the page's gives way.
  function messageHeaders(extra) {
    const headers = create(null);
    if (isObject(extra)) {
      const names = keys(extra);
      for (let i = 0; i < names.length; i += 1) {
        const name = names[i];
        if (apply(toLowerCase, name, []) !== DOCUMENT_HEADER_LOWER) {
          headers[name] = extra[name];
        }
      }
    }
    headers['@@DOCUMENT_TOKEN_HEADER@@'] = DOCUMENT_TOKEN;
    return headers;
  }

  function sendAsMessage(record) {
    const options = copyOf(record.options);
    options.customProtocolIpcBlocked = schemeFailed;
    options.headers = messageHeaders(options.headers);
    const envelope = create(null);
    envelope.cmd = record.cmd;
    envelope.callback = record.callback;
    envelope.error = record.error;
    envelope.options = options;
    envelope.payload = record.payload;
    envelope['@@INVOKE_KEY_FIELD@@'] = INVOKE_KEY;
    if (postToHandler === null) {
      internals.runCallback(record.error, 'the shell message handler is not available');
      return;
    }
    postToHandler(stringify(envelope, toIpcValue));
  }

  function sendOnScheme(record) {
    const payload = record.payload;
    const raw = isArray(payload) ||
      (isObject(payload) && !isPlain(payload) && (isView(payload) || hasBrand(bufferByteLength, payload)));
    const init = create(null);
    init.method = 'POST';
    init.headers = requestHeaders(record, raw ? 'application/octet-stream' : 'application/json');
    init.body = raw ? payload : stringify(payload, toIpcValue);
    const url = '@@IPC_SCHEME@@://localhost/' + encodeComponent(record.cmd);
    const replied = then(nativeFetch(url, init), (response) => readReply(record, response));
    then(replied, (reply) => internals.runCallback(reply.target, reply.value), () => {
      warn('[bridge] the ipc custom scheme failed; the bridge now sends invocations as posted messages');
      schemeFailed = true;
      sendAsMessage(record);
    });
  }

  function postMessage(message) {
    const record = readMessage(message);
    if (schemeFailed) {
      sendAsMessage(record);
    } else {
      sendOnScheme(record);
    }
  }

  defineProperty(internals, 'postMessage', { value: freeze(postMessage) });

  // The core bridge script, which runs next, hands over what takes a
  // delivery once its token has matched; nothing can take its place later.
  let receiver = null;

  function acceptReceiver(receive) {
    if (receiver === null && typeof receive === 'function') {
      receiver = receive;
    }
  }

  // The one entry the shell calls: deliver([token, id, kind, ...]), one
  // JSON array, which the engine reads without compiling a script. Until
  // the token has matched, only the array's first two elements are read
  // and only built-ins captured above are used; a mismatch writes the usual
  // warning with the id alone.
  function deliver(entry) {
    const matched = isArray(entry) && entry[0] === DOCUMENT_TOKEN && typeof entry[0] === 'string';
    if (!matched) {
      const id = isArray(entry) ? entry[1] : undefined;
      warn(`[bridge] no callback with id ${typeof id === 'number' ? id : 'unknown'}: this can happen when the page ` +
        'is reloaded while the shell is still working on an asynchronous operation');
      return;
    }
    if (receiver !== null) {
      receiver(entry);
    }
  }

  defineProperty(internals, 'acceptReceiver', { value: freeze(acceptReceiver) });
  defineProperty(internals, '@@DELIVERY_ENTRY@@', { value: freeze(deliver) });
})();
