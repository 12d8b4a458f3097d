// `core`: the bridge primitives, channels, module listeners and resources.
//
// Every call that reaches the shell goes through `hooks`, which the `mocks`
// module can replace inside the page (the internal bridge object's members
// are not writable) and put back.

const internals = window['@@INTERNALS@@'];
const CHANNEL_PREFIX = '@@CHANNEL_ARG_PREFIX@@';
const TO_IPC = '@@TO_IPC_KEY@@';

const shellHooks = Object.freeze({
  invoke: (cmd, args, options) => internals.invoke(cmd, args, options),
  convertFileSrc: (filePath, protocol) => internals.convertFileSrc(filePath, protocol),
  metadata: () => internals.metadata,
});
const hooks = { ...shellHooks };

function invoke(cmd, args = {}, options) {
  return hooks.invoke(cmd, args, options);
}

function transformCallback(callback, once = false) {
  return internals.transformCallback(callback, once);
}

// Gives a value its serialised form both for the transport's hook and for
// JSON.stringify.
function serialisedAs(prototype, toIpc) {
  prototype[TO_IPC] = toIpc;
  prototype.toJSON = toIpc;
}

// A page callback that the shell calls with numbered messages. Messages are
// handed to `onmessage` in index order; the channel unregisters its callback
// once the shell's end message and every message before it have arrived.
class Channel {
  #id;
  #onmessage;
  #next = 0;
  #early = new Map();
  #end;

  constructor(onmessage) {
    this.#onmessage = onmessage || (() => {});
    this.#id = transformCallback((payload) => this.#receive(payload));
  }

  get id() { return this.#id; }
  get onmessage() { return this.#onmessage; }
  set onmessage(handler) { this.#onmessage = handler; }

  #receive(payload) {
    const { index } = payload;
    if ('end' in payload) {
      if (index === this.#next) this.cleanupCallback();
      else this.#end = index;
      return;
    }
    if (index !== this.#next) {
      this.#early.set(index, payload.message);
      return;
    }
    this.#deliver(payload.message);
    while (this.#early.has(this.#next)) {
      const message = this.#early.get(this.#next);
      this.#early.delete(this.#next);
      this.#deliver(message);
    }
    if (this.#next === this.#end) this.cleanupCallback();
  }

  #deliver(message) {
    this.#next += 1;
    this.#onmessage(message);
  }

  cleanupCallback() {
    internals.unregisterCallback(this.#id);
  }
}
serialisedAs(Channel.prototype, function () { return CHANNEL_PREFIX + this.id; });

class PluginListener {
  constructor(plugin, event, channelId) {
    this.plugin = plugin;
    this.event = event;
    this.channelId = channelId;
  }

  unregister() {
    return invoke(`plugin:${this.plugin}|remove_listener`, { event: this.event, channelId: this.channelId });
  }
}

// Registers under the first command name and, if the shell turns that down,
// under the second. A listener that neither takes drops its channel.
async function addPluginListener(plugin, event, callback) {
  const handler = new Channel(callback);
  const args = { event, handler };
  try {
    await invoke(`plugin:${plugin}|register_listener`, args).catch(
      () => invoke(`plugin:${plugin}|registerListener`, args));
  } catch (error) {
    handler.cleanupCallback();
    throw error;
  }
  return new PluginListener(plugin, event, handler.id);
}

// One shell-side object, named by its resource id.
class Resource {
  #rid;

  constructor(rid) {
    this.#rid = rid;
  }

  get rid() { return this.#rid; }

  close() {
    return invoke('@@resources|close@@', { rid: this.rid });
  }
}

const core = {
  invoke,
  transformCallback,
  convertFileSrc: (filePath, protocol = 'asset') => hooks.convertFileSrc(filePath, protocol),
  Channel,
  PluginListener,
  addPluginListener,
  checkPermissions: (plugin) => invoke(`plugin:${plugin}|check_permissions`),
  requestPermissions: (plugin) => invoke(`plugin:${plugin}|request_permissions`),
  Resource,
  SERIALIZE_TO_IPC_FN: TO_IPC,
  ['@@PRESENCE_TEST@@']: () => window['@@PRESENCE_FLAG@@'] === true,
};

parts.core = { internals, shellHooks, hooks, invoke, transformCallback, serialisedAs, Channel, Resource, addPluginListener, core };
