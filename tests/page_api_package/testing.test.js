// The testing module of the page API package, from the installed tarball:
// the page API the shell injects, installed on a jsdom window, answering
// through the test's handler, with the mocks module working as in the shell.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { JSDOM } = require('jsdom');
const { installPageApi } = require('@trellune/page-api/testing');

// A fresh page with the page API on it; `answers` maps command keys to the
// handler's answers (a function is called with the arguments), and every
// invocation the handler saw is recorded in `calls`.
function page(answers = {}, options = {}) {
  const { window } = new JSDOM('<!doctype html><title>unit</title>', { runScripts: 'outside-only' });
  const calls = [];
  const invoke = (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd === 'plugin:notification|is_permission_granted') return true;
    if (!(cmd in answers)) throw `unexpected ${cmd}`;
    return typeof answers[cmd] === 'function' ? answers[cmd](args) : answers[cmd];
  };
  const api = installPageApi(window, { invoke, ...options });
  return { window, api, calls, commands: () => calls.map((call) => call.cmd) };
}

test('a window command answers what the handler answered, as the shell would', async () => {
  const { window, api, calls } = page({ 'plugin:window|inner_size': { width: 1360, height: 860 } });
  const size = await window.__TRELLUNE__.window.getCurrentWindow().innerSize();
  assert.equal(size.constructor.name, 'PhysicalSize');
  assert.deepEqual({ type: size.type, width: size.width, height: size.height },
    { type: 'Physical', width: 1360, height: 860 });
  assert.deepEqual(calls.at(-1), { cmd: 'plugin:window|inner_size', args: { label: 'main' } });
  assert.equal(api, window.__TRELLUNE__);
  assert.equal(window.isTrellune, true);
  assert.equal(api.core.isTrellune(), true);
});

test("a handler's throw or rejection rejects the page's call with that reason", async () => {
  const { window } = page({
    'plugin:app|version': async () => { throw 'no version'; },
  });
  const bridge = window.__TRELLUNE__;
  await assert.rejects(bridge.window.getCurrentWindow().setTitle('x'), (reason) => reason === 'unexpected plugin:window|set_title');
  await assert.rejects(bridge.app.getVersion(), (reason) => reason === 'no version');
});

test('the handler receives the arguments as the shell does', async () => {
  const cases = [
    {
      name: 'path.join sends one list of segments',
      call: (bridge) => bridge.path.join('a', 'b', 'c'),
      cmd: 'plugin:path|join',
      args: { paths: ['a', 'b', 'c'] },
    },
    {
      name: 'window.getCurrentWindow labels calls with the window label given at install',
      options: { windowLabel: 'editor' },
      call: (bridge) => bridge.window.getCurrentWindow().isFocused(),
      cmd: 'plugin:window|is_focused',
      args: { label: 'editor' },
    },
    {
      name: 'event.emitTo turns a label into a labelled target',
      call: (bridge) => bridge.event.emitTo('main', 'saved', { id: 7 }),
      cmd: 'plugin:event|emit_to',
      args: { target: { kind: 'AnyLabel', label: 'main' }, event: 'saved', payload: { id: 7 } },
    },
    {
      name: 'a Channel crosses as its channel reference',
      call: (bridge) => bridge.core.invoke('plugin:menu|new', { kind: 'Menu', handler: new bridge.core.Channel() }),
      cmd: 'plugin:menu|new',
      args: (seen) => assert.match(seen.handler, /^__CHANNEL__:\d+$/),
    },
  ];
  for (const row of cases) {
    const { window, calls } = page({ [row.cmd]: null }, row.options);
    await row.call(window.__TRELLUNE__);
    const seen = calls.at(-1);
    assert.equal(seen.cmd, row.cmd, row.name);
    if (typeof row.args === 'function') row.args(seen.args);
    else assert.deepEqual(seen.args, row.args, row.name);
  }
});

test('with mocked events, emit reaches the listeners in the page until they unlisten', async () => {
  const { window, calls } = page();
  const bridge = window.__TRELLUNE__;
  const mocked = [];
  bridge.mocks.mockIPC((cmd) => { mocked.push(cmd); return 'mocked'; }, { shouldMockEvents: true });
  const received = [];
  const unlisten = await bridge.event.listen('saved', (event) => received.push(event.payload));
  await bridge.event.emit('saved', { id: 1 });
  await bridge.event.emit('other', { id: 2 });
  await unlisten();
  await bridge.event.emit('saved', { id: 3 });
  assert.deepEqual(received, [{ id: 1 }]);
  assert.equal(await bridge.app.getName(), 'mocked');
  assert.deepEqual(mocked, ['plugin:app|name']);
  assert.deepEqual(calls.map((call) => call.cmd), ['plugin:notification|is_permission_granted']);
});

test('clearMocks brings back the handler, the labels and the file addresses of the installed page API', async () => {
  const { window, commands } = page({
    'plugin:window|get_all_windows': ['main'],
    'plugin:app|name': 'from the handler',
  });
  const bridge = window.__TRELLUNE__;
  bridge.mocks.mockIPC(() => 'from the mock');
  bridge.mocks.mockWindows('editor', 'main');
  bridge.mocks.mockConvertFileSrc('windows');
  assert.equal(bridge.window.getCurrentWindow().label, 'editor');
  // Arrays made in the page are of the page's realm: Array.from makes them comparable.
  assert.deepEqual(Array.from(await bridge.window.getAllWindows(), (w) => w.label), ['editor', 'main']);
  assert.equal(await bridge.app.getName(), 'from the mock');
  assert.equal(bridge.core.convertFileSrc('/a b'), 'http://asset.localhost/%2Fa%20b');

  bridge.mocks.clearMocks();
  assert.equal(bridge.window.getCurrentWindow().label, 'main');
  assert.deepEqual(Array.from(await bridge.window.getAllWindows(), (w) => w.label), ['main']);
  assert.equal(await bridge.app.getName(), 'from the handler');
  assert.equal(bridge.core.convertFileSrc('/a b'), 'asset://localhost/%2Fa%20b');
  assert.deepEqual(commands().slice(1), ['plugin:window|get_all_windows', 'plugin:app|name']);
});

test('notifications go to the handler as the notify command', async () => {
  const { window, calls } = page({ 'plugin:notification|notify': null });
  // The start-up permission query has been answered once this resolves.
  assert.equal(await window.__TRELLUNE__.notification.isPermissionGranted(), true);
  assert.equal(window.Notification.permission, 'granted');
  window.__TRELLUNE__.notification.sendNotification({ title: 'Saved', body: 'All changes are kept' });
  await new Promise((resolve) => window.setTimeout(resolve, 0));
  assert.deepEqual(calls.at(-1),
    { cmd: 'plugin:notification|notify', args: { options: { title: 'Saved', body: 'All changes are kept' } } });
});

test('installPageApi refuses a window that runs no scripts, and a second install', () => {
  const inert = new JSDOM('').window;
  assert.throws(() => installPageApi(inert, {}), /needs a window that runs scripts/);
  const { window } = page();
  assert.throws(() => installPageApi(window, {}), /already installed/);
});
