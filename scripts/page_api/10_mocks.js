// `mocks`: replaces, inside the page, what the page API asks of the shell;
// `clearMocks` brings the shell back. Nothing here reaches the shell.

const { internals, shellHooks, hooks } = parts.core;

const mocked = { handler: null, events: null, windows: null };

// Listeners of mocked events: event name -> Map(event id -> callback id).
let nextMockEventId = 0;

function mockEvent(command, args) {
  const listeners = mocked.events;
  if (command === 'listen') {
    const id = nextMockEventId++;
    if (!listeners.has(args.event)) listeners.set(args.event, new Map());
    listeners.get(args.event).set(id, args.handler);
    return id;
  }
  if (command === 'unlisten') {
    const forEvent = listeners.get(args.event);
    if (forEvent && forEvent.has(args.eventId)) {
      internals.unregisterCallback(forEvent.get(args.eventId));
      forEvent.delete(args.eventId);
    }
    return null;
  }
  // emit and emit_to: every mocked listener of the name receives it.
  for (const [id, handlerId] of listeners.get(args.event) || []) {
    internals.runCallback(handlerId, { event: args.event, id, payload: args.payload });
  }
  return null;
}

async function mockedInvoke(cmd, args, options) {
  if (mocked.windows && cmd === '@@window|get_all_windows@@') return mocked.windows.slice();
  if (mocked.events && cmd.startsWith('plugin:event|')) return mockEvent(cmd.slice('plugin:event|'.length), args);
  return mocked.handler ? mocked.handler(cmd, args, options) : shellHooks.invoke(cmd, args, options);
}

const mocks = {
  // Every command goes to `handler(cmd, args, options)`; its answer (or its
  // throw) settles the call. With `shouldMockEvents`, listening and emitting
  // stay inside the page.
  mockIPC(handler, options = {}) {
    mocked.handler = handler;
    mocked.events = options.shouldMockEvents ? new Map() : null;
    hooks.invoke = mockedInvoke;
  },

  // The page lives in window `current`; `getAllWindows` answers these labels.
  mockWindows(current, ...additional) {
    mocked.windows = [current, ...additional];
    const metadata = { currentWindow: { label: current }, currentWebview: { windowLabel: current, label: current } };
    hooks.metadata = () => metadata;
    hooks.invoke = mockedInvoke;
  },

  // File addresses as on that platform.
  mockConvertFileSrc(osName) {
    const windowsLike = osName === 'windows' || osName === 'android';
    hooks.convertFileSrc = (filePath, protocol) => {
      const encoded = encodeURIComponent(filePath);
      return windowsLike ? `http://${protocol}.localhost/${encoded}` : `${protocol}://localhost/${encoded}`;
    };
  },

  clearMocks() {
    if (mocked.events) {
      for (const forEvent of mocked.events.values()) forEvent.forEach((handlerId) => internals.unregisterCallback(handlerId));
    }
    Object.assign(mocked, { handler: null, events: null, windows: null });
    Object.assign(hooks, shellHooks);
  },
};

parts.mocks = { mocks };
