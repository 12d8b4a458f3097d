// `window`: windows, monitors and window events. Shared with `webview` and
// `webviewWindow`: the event methods of objects that name an event target,
// and the table-driven command methods.

const { hooks, invoke, snakeCase } = parts.core;
const { PhysicalSize, PhysicalPosition, asSize, asPosition, dpi } = parts.dpi;
const { EVENT_PREFIX, TrelluneEvent, listen, once, emit, emitTo } = parts.event;
const { transformImage } = parts.image;

const TARGET_KIND = Symbol('target kind');
// Names that an object delivers to its own listeners, without the shell.
const LOCAL_EVENTS = [EVENT_PREFIX + 'created', EVENT_PREFIX + 'error'];

// An object with a label that is an event target of its class's kind.
class EventTargetObject {
  #local = Object.fromEntries(LOCAL_EVENTS.map((name) => [name, []]));

  constructor(label) {
    this.label = label;
  }

  #target() {
    return { kind: this.constructor[TARGET_KIND], label: this.label };
  }

  async listen(event, handler) {
    const local = this.#local[event];
    if (!local) return listen(event, handler, { target: this.#target() });
    local.push(handler);
    // Every unlisten function answers a promise, like the event module's.
    return async () => {
      const at = local.indexOf(handler);
      if (at >= 0) local.splice(at, 1);
    };
  }

  async once(event, handler) {
    const local = this.#local[event];
    if (!local) return once(event, handler, { target: this.#target() });
    const remove = async () => {
      const at = local.indexOf(onlyOnce);
      if (at >= 0) local.splice(at, 1);
    };
    const onlyOnce = (eventData) => {
      remove();
      handler(eventData);
    };
    local.push(onlyOnce);
    return remove;
  }

  async emit(event, payload) {
    if (!this.#emitLocal(event, payload)) await emit(event, payload);
  }

  async emitTo(target, event, payload) {
    if (!this.#emitLocal(event, payload)) await emitTo(target, event, payload);
  }

  #emitLocal(event, payload) {
    const local = this.#local[event];
    if (!local) return false;
    for (const handler of local.slice()) handler({ event, id: -1, payload });
    return true;
  }

  // Files dragged over the object: one handler for the four drag events,
  // with the payload reduced to its kind, paths and position.
  async onDragDropEvent(handler) {
    const kinds = [['DRAG_ENTER', 'enter'], ['DRAG_OVER', 'over'], ['DRAG_DROP', 'drop'], ['DRAG_LEAVE', 'leave']];
    const unlisteners = await Promise.all(kinds.map(([name, type]) => this.listen(TrelluneEvent[name], (event) => {
      const received = event.payload || {};
      const payload = { type };
      if (type === 'enter' || type === 'drop') payload.paths = received.paths;
      if (type !== 'leave') payload.position = new PhysicalPosition(received.position);
      handler({ ...event, payload });
    })));
    return async () => { await Promise.all(unlisteners.map((unlistenOne) => unlistenOne())); };
  }
}

// The answer of a creation command becomes the local "created" or "error"
// event of the new object.
function announceCreation(object, answer) {
  answer.then(() => object.emit(LOCAL_EVENTS[0]), (error) => object.emit(LOCAL_EVENTS[1], error));
}

// Adds methods that send `plugin:<module>|<command>` with the object's label
// and the method's argument. A table entry is a command name, or
// [command, argument key, transformation of the argument].
function defineCommands(C, module, table) {
  for (const [name, entry] of Object.entries(table)) {
    const [command, key, transform] = Array.isArray(entry) ? entry : [entry];
    const cmd = `plugin:${module}|${command || snakeCase(name)}`;
    C.prototype[name] = async function (value) {
      const args = { label: this.label };
      if (key) args[key] = transform ? transform(value) : value;
      const answer = await invoke(cmd, args);
      return transform && !key ? transform(answer) : answer;
    };
  }
}

// Queries whose answer becomes a value class: [command, null, class maker].
const answerAs = (C) => [null, null, (answer) => new C(answer)];
const withValue = (transform) => [null, 'value', transform];

class Window extends EventTargetObject {
  static [TARGET_KIND] = 'Window';

  constructor(label, options = {}) {
    super(label);
    if (!options.skip) announceCreation(this, invoke('plugin:window|create', { options: { ...options, label } }));
  }

  static async getByLabel(label) {
    return (await getAllWindows()).find((w) => w.label === label) || null;
  }

  static getCurrent() { return getCurrentWindow(); }
  static getAll() { return getAllWindows(); }

  static async getFocusedWindow() {
    for (const w of await getAllWindows()) {
      if (await w.isFocused()) return w;
    }
    return null;
  }

  onResized(handler) {
    return this.listen(TrelluneEvent.WINDOW_RESIZED, (event) => handler({ ...event, payload: new PhysicalSize(event.payload) }));
  }

  onMoved(handler) {
    return this.listen(TrelluneEvent.WINDOW_MOVED, (event) => handler({ ...event, payload: new PhysicalPosition(event.payload) }));
  }

  // Unless the handler prevents it, a close request destroys the window.
  // This shell refuses `destroy`, so the window stays open either way; the
  // refusal goes to the console.
  onCloseRequested(handler) {
    return this.listen(TrelluneEvent.WINDOW_CLOSE_REQUESTED, async (event) => {
      const request = new CloseRequestedEvent(event);
      await handler(request);
      if (!request.isPreventDefault()) await this.destroy().catch((error) => console.error(error));
    });
  }

  async onFocusChanged(handler) {
    const focus = await this.listen(TrelluneEvent.WINDOW_FOCUS, (event) => handler({ ...event, payload: true }));
    const blur = await this.listen(TrelluneEvent.WINDOW_BLUR, (event) => handler({ ...event, payload: false }));
    return async () => { await Promise.all([focus(), blur()]); };
  }

  onScaleChanged(handler) { return this.listen(TrelluneEvent.WINDOW_SCALE_FACTOR_CHANGED, handler); }
  onThemeChanged(handler) { return this.listen(TrelluneEvent.WINDOW_THEME_CHANGED, handler); }
}

// Admitted queries, then commands this shell refuses (they still go out).
defineCommands(Window, 'window', {
  scaleFactor: 0,
  innerPosition: answerAs(PhysicalPosition),
  outerPosition: answerAs(PhysicalPosition),
  innerSize: answerAs(PhysicalSize),
  outerSize: answerAs(PhysicalSize),
  isFullscreen: 0, isMinimized: 0, isMaximized: 0, isFocused: 0, isDecorated: 0, isResizable: 0,
  isMaximizable: 0, isMinimizable: 0, isClosable: 0, isVisible: 0, isEnabled: 0, isAlwaysOnTop: 0,
  title: 0, theme: 0, activityName: 0, sceneIdentifier: 0,

  center: 0, close: 0, destroy: 0, hide: 0, show: 0, maximize: 0, unmaximize: 0, toggleMaximize: 0,
  minimize: 0, unminimize: 0, setFocus: 0, startDragging: 0,
  clearEffects: 'set_effects',
  requestUserAttention: withValue(), setResizable: withValue(), setEnabled: withValue(),
  setMaximizable: withValue(), setMinimizable: withValue(), setClosable: withValue(), setTitle: withValue(),
  setDecorations: withValue(), setShadow: withValue(), setEffects: withValue(), setAlwaysOnTop: withValue(),
  setAlwaysOnBottom: withValue(), setContentProtected: withValue(), setSize: withValue(asSize),
  setMinSize: withValue(asSize), setMaxSize: withValue(asSize), setSizeConstraints: withValue(),
  setPosition: withValue(asPosition), setFullscreen: withValue(), setSimpleFullscreen: withValue(),
  setFocusable: withValue(), setIcon: withValue(transformImage), setSkipTaskbar: withValue(),
  setCursorGrab: withValue(), setCursorVisible: withValue(), setCursorIcon: withValue(),
  setCursorPosition: withValue(asPosition), setIgnoreCursorEvents: withValue(),
  setBackgroundColor: withValue(), startResizeDragging: withValue(), setBadgeCount: withValue(),
  setBadgeLabel: withValue(), setOverlayIcon: withValue(transformImage), setProgressBar: withValue(),
  setVisibleOnAllWorkspaces: withValue(), setTitleBarStyle: withValue(), setTheme: withValue(),
});

class CloseRequestedEvent {
  #prevented = false;

  constructor(event) {
    this.event = event.event;
    this.id = event.id;
  }

  preventDefault() { this.#prevented = true; }
  isPreventDefault() { return this.#prevented; }
}

function getCurrentWindow() {
  return new Window(hooks.metadata().currentWindow.label, { skip: true });
}

async function getAllWindows() {
  return (await invoke('plugin:window|get_all_windows')).map((label) => new Window(label, { skip: true }));
}

function monitorFrom(m) {
  return m && {
    name: m.name,
    scaleFactor: m.scaleFactor,
    position: new PhysicalPosition(m.position),
    size: new PhysicalSize(m.size),
    workArea: { position: new PhysicalPosition(m.workArea.position), size: new PhysicalSize(m.workArea.size) },
  };
}

const numericEnum = (entries) => Object.freeze(Object.fromEntries(entries.flatMap(([k, v]) => [[k, v], [v, k]])));
const namedEnum = (names) =>
  Object.freeze(Object.fromEntries(names.split(' ').map((value) => [value[0].toUpperCase() + value.slice(1), value])));

const windowModule = {
  Window,
  CloseRequestedEvent,
  getCurrentWindow,
  getAllWindows,
  currentMonitor: async () => monitorFrom(await invoke('plugin:window|current_monitor')),
  primaryMonitor: async () => monitorFrom(await invoke('plugin:window|primary_monitor')),
  monitorFromPoint: async (x, y) => monitorFrom(await invoke('plugin:window|monitor_from_point', { x, y })),
  availableMonitors: async () => (await invoke('plugin:window|available_monitors')).map(monitorFrom),
  cursorPosition: async () => new PhysicalPosition(await invoke('plugin:window|cursor_position')),
  ...dpi,
  UserAttentionType: numericEnum([['Critical', 1], ['Informational', 2]]),
  ProgressBarStatus: namedEnum('none normal indeterminate paused error'),
  Effect: namedEnum('appearanceBased light dark mediumLight ultraDark titlebar selection menu popover sidebar ' +
    'headerView sheet windowBackground hudWindow fullScreenUI tooltip contentBackground underWindowBackground ' +
    'underPageBackground mica blur acrylic tabbed tabbedDark tabbedLight'),
  EffectState: namedEnum('followsWindowActiveState active inactive'),
};

parts.window = { EventTargetObject, TARGET_KIND, Window, announceCreation, defineCommands, getCurrentWindow, windowModule };
