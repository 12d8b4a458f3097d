// `event`: listening to and emitting events through the shell.

const { internals, invoke, transformCallback } = parts.core;

const EVENT_PREFIX = '@@EVENT_PREFIX@@';

const EVENT_SUFFIXES = {
  WINDOW_RESIZED: 'resize',
  WINDOW_MOVED: 'move',
  WINDOW_CLOSE_REQUESTED: 'close-requested',
  WINDOW_DESTROYED: 'destroyed',
  WINDOW_FOCUS: 'focus',
  WINDOW_BLUR: 'blur',
  WINDOW_SCALE_FACTOR_CHANGED: 'scale-change',
  WINDOW_THEME_CHANGED: 'theme-changed',
  WINDOW_CREATED: 'window-created',
  WINDOW_SUSPENDED: 'suspended',
  WINDOW_RESUMED: 'resumed',
  WEBVIEW_CREATED: 'webview-created',
  DRAG_ENTER: 'drag-enter',
  DRAG_OVER: 'drag-over',
  DRAG_DROP: 'drag-drop',
  DRAG_LEAVE: 'drag-leave',
};
const TrelluneEvent = Object.freeze(Object.fromEntries(
  Object.entries(EVENT_SUFFIXES).map(([name, suffix]) => [name, EVENT_PREFIX + suffix])));

// A label names any target with that label; no target means every one.
function eventTarget(target) {
  if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
  return target && typeof target === 'object' ? target : { kind: 'Any' };
}

async function unlisten(event, eventId) {
  window['@@EVENT_INTERNALS@@'].unregisterListener(event, eventId);
  await invoke('@@event|unlisten@@', { event, eventId });
}

async function listen(event, handler, options) {
  const handlerId = transformCallback(handler);
  let eventId;
  try {
    eventId = await invoke('@@event|listen@@', { event, target: eventTarget(options && options.target), handler: handlerId });
  } catch (error) {
    internals.unregisterCallback(handlerId);
    throw error;
  }
  return () => unlisten(event, eventId);
}

function once(event, handler, options) {
  return listen(event, (eventData) => {
    unlisten(event, eventData.id).catch(() => {});
    handler(eventData);
  }, options);
}

async function emit(event, payload) {
  await invoke('@@event|emit@@', { event, payload });
}

async function emitTo(target, event, payload) {
  await invoke('@@event|emit_to@@', { target: eventTarget(target), event, payload });
}

const eventModule = { listen, once, emit, emitTo, TrelluneEvent };

parts.event = { EVENT_PREFIX, TrelluneEvent, listen, once, emit, emitTo, eventModule };
