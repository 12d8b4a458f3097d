// `window`: windows, monitors and window events. Shared with `webview` and
// `webviewWindow`: the event methods of objects that name an event target,
// and the table-driven command methods.

const { hooks, invoke } = parts.core;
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

// Adds methods that send a command with the object's label and the method's
// argument. A table entry is a command key, or [command key, argument key,
// transformation of the argument].
function defineCommands(C, table) {
  for (const [name, entry] of Object.entries(table)) {
    const [cmd, key, transform] = Array.isArray(entry) ? entry : [entry];
    C.prototype[name] = async function (value) {
      const args = { label: this.label };
      if (key) args[key] = transform ? transform(value) : value;
      const answer = await invoke(cmd, args);
      return transform && !key ? transform(answer) : answer;
    };
  }
}

// Queries whose answer becomes a value class: [command key, null, class maker].
const answerAs = (cmd, C) => [cmd, null, (answer) => new C(answer)];
const withValue = (cmd, transform) => [cmd, 'value', transform];

class Window extends EventTargetObject {
  static [TARGET_KIND] = 'Window';

  constructor(label, options = {}) {
    super(label);
    if (!options.skip) announceCreation(this, invoke('@@window|create@@', { options: { ...options, label } }));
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
defineCommands(Window, {
  scaleFactor: '@@window|scale_factor@@', innerPosition: answerAs('@@window|inner_position@@', PhysicalPosition),
  outerPosition: answerAs('@@window|outer_position@@', PhysicalPosition),
  innerSize: answerAs('@@window|inner_size@@', PhysicalSize),
  outerSize: answerAs('@@window|outer_size@@', PhysicalSize), isFullscreen: '@@window|is_fullscreen@@',
  isMinimized: '@@window|is_minimized@@', isMaximized: '@@window|is_maximized@@', isFocused: '@@window|is_focused@@',
  isDecorated: '@@window|is_decorated@@', isResizable: '@@window|is_resizable@@',
  isMaximizable: '@@window|is_maximizable@@', isMinimizable: '@@window|is_minimizable@@',
  isClosable: '@@window|is_closable@@', isVisible: '@@window|is_visible@@', isEnabled: '@@window|is_enabled@@',
  isAlwaysOnTop: '@@window|is_always_on_top@@', title: '@@window|title@@', theme: '@@window|theme@@',
  activityName: '@@window|activity_name@@', sceneIdentifier: '@@window|scene_identifier@@',

  center: '@@window|center@@', close: '@@window|close@@', destroy: '@@window|destroy@@', hide: '@@window|hide@@',
  show: '@@window|show@@', maximize: '@@window|maximize@@', unmaximize: '@@window|unmaximize@@',
  toggleMaximize: '@@window|toggle_maximize@@', minimize: '@@window|minimize@@', unminimize: '@@window|unminimize@@',
  setFocus: '@@window|set_focus@@', startDragging: '@@window|start_dragging@@',
  clearEffects: '@@window|set_effects@@', requestUserAttention: withValue('@@window|request_user_attention@@'),
  setResizable: withValue('@@window|set_resizable@@'), setEnabled: withValue('@@window|set_enabled@@'),
  setMaximizable: withValue('@@window|set_maximizable@@'), setMinimizable: withValue('@@window|set_minimizable@@'),
  setClosable: withValue('@@window|set_closable@@'), setTitle: withValue('@@window|set_title@@'),
  setDecorations: withValue('@@window|set_decorations@@'), setShadow: withValue('@@window|set_shadow@@'),
  setEffects: withValue('@@window|set_effects@@'), setAlwaysOnTop: withValue('@@window|set_always_on_top@@'),
  setAlwaysOnBottom: withValue('@@window|set_always_on_bottom@@'),
  setContentProtected: withValue('@@window|set_content_protected@@'),
  setSize: withValue('@@window|set_size@@', asSize), setMinSize: withValue('@@window|set_min_size@@', asSize),
  setMaxSize: withValue('@@window|set_max_size@@', asSize),
  setSizeConstraints: withValue('@@window|set_size_constraints@@'),
  setPosition: withValue('@@window|set_position@@', asPosition),
  setFullscreen: withValue('@@window|set_fullscreen@@'),
  setSimpleFullscreen: withValue('@@window|set_simple_fullscreen@@'),
  setFocusable: withValue('@@window|set_focusable@@'), setIcon: withValue('@@window|set_icon@@', transformImage),
  setSkipTaskbar: withValue('@@window|set_skip_taskbar@@'), setCursorGrab: withValue('@@window|set_cursor_grab@@'),
  setCursorVisible: withValue('@@window|set_cursor_visible@@'),
  setCursorIcon: withValue('@@window|set_cursor_icon@@'),
  setCursorPosition: withValue('@@window|set_cursor_position@@', asPosition),
  setIgnoreCursorEvents: withValue('@@window|set_ignore_cursor_events@@'),
  setBackgroundColor: withValue('@@window|set_background_color@@'),
  startResizeDragging: withValue('@@window|start_resize_dragging@@'),
  setBadgeCount: withValue('@@window|set_badge_count@@'), setBadgeLabel: withValue('@@window|set_badge_label@@'),
  setOverlayIcon: withValue('@@window|set_overlay_icon@@', transformImage),
  setProgressBar: withValue('@@window|set_progress_bar@@'),
  setVisibleOnAllWorkspaces: withValue('@@window|set_visible_on_all_workspaces@@'),
  setTitleBarStyle: withValue('@@window|set_title_bar_style@@'), setTheme: withValue('@@window|set_theme@@'),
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
  return (await invoke('@@window|get_all_windows@@')).map((label) => new Window(label, { skip: true }));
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
  currentMonitor: async () => monitorFrom(await invoke('@@window|current_monitor@@')),
  primaryMonitor: async () => monitorFrom(await invoke('@@window|primary_monitor@@')),
  monitorFromPoint: async (x, y) => monitorFrom(await invoke('@@window|monitor_from_point@@', { x, y })),
  availableMonitors: async () => (await invoke('@@window|available_monitors@@')).map(monitorFrom),
  cursorPosition: async () => new PhysicalPosition(await invoke('@@window|cursor_position@@')),
  ...dpi,
  UserAttentionType: numericEnum([['Critical', 1], ['Informational', 2]]),
  ProgressBarStatus: namedEnum('none normal indeterminate paused error'),
  Effect: namedEnum('appearanceBased light dark mediumLight ultraDark titlebar selection menu popover sidebar ' +
    'headerView sheet windowBackground hudWindow fullScreenUI tooltip contentBackground underWindowBackground ' +
    'underPageBackground mica blur acrylic tabbed tabbedDark tabbedLight'),
  EffectState: namedEnum('followsWindowActiveState active inactive'),
};

parts.window = { EventTargetObject, TARGET_KIND, Window, announceCreation, defineCommands, getCurrentWindow, windowModule };
