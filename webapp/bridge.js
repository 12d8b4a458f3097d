'use strict';

// Demo of the desktop bridge: one button per member of the page bridge
// global object, an answer log, and live window events.

const T = window.__TRELLUNE__;

function describe(value) {
  if (value instanceof Uint8Array) return `Uint8Array(${value.length}) [${Array.from(value.slice(0, 8)).join(', ')}…]`;
  if (typeof value === 'function') return 'function';
  if (value && typeof value === 'object') {
    const name = value.constructor && value.constructor.name !== 'Object' ? value.constructor.name + ' ' : '';
    try {
      return name + JSON.stringify(value);
    } catch {
      return name + String(value);
    }
  }
  return JSON.stringify(value);
}

function log(text, kind = '') {
  const item = document.createElement('li');
  item.textContent = `${new Date().toLocaleTimeString()} ${text}`;
  if (kind) item.className = kind;
  const list = document.getElementById('log');
  list.prepend(item);
}

async function runDemo(label, call) {
  try {
    log(`${label} → ${describe(await call())}`);
  } catch (error) {
    log(`${label} ✗ ${String(error && error.message ? error.message : error)}`, 'error');
  }
}

// Registering a close-request handler keeps the window open (the shell
// refuses `destroy`), so it is a button of its own.
const KEEP_OPEN = ['onCloseRequested (keeps the window open)', () => T.window.getCurrentWindow().onCloseRequested((e) => {
  log(`close requested (${e.event}): the window stays; reload the page to make it closable again`, 'event');
}).then(() => 'the title-bar close button now only logs')];

// Objects the demo makes along the way, reused by later buttons.
const made = {};
const w = () => T.window.getCurrentWindow();
const pixel = () => T.image.Image.new(new Uint8Array([139, 92, 246, 255]), 1, 1);

// [module, [label, call, refused?]...]
const DEMOS = [
  ['app', [
    ['getName', () => T.app.getName()], ['getVersion', () => T.app.getVersion()],
    ['getIdentifier', () => T.app.getIdentifier()], ['getBundleType', () => T.app.getBundleType()],
    ['supportsMultipleWindows', () => T.app.supportsMultipleWindows()],
    ['getShellVersion', () => T.app.getShellVersion()],
    ['onBackButtonPress', () => T.app.onBackButtonPress(() => log('back button', 'event')), true],
    ['setTheme("dark")', () => T.app.setTheme('dark'), true], ['exit()', () => T.app.exit(), true],
  ]],
  ['core', [
    ['isTrellune', () => T.core.isTrellune()],
    ['invoke app|version', () => T.core.invoke('plugin:app|version')],
    ['convertFileSrc', () => T.core.convertFileSrc('/tmp/photo.png')],
    ['Channel', () => { const c = new T.core.Channel(); c.cleanupCallback(); return c.toJSON(); }],
    // No module of this shell answers the permission commands.
    ['checkPermissions(notification)', () => T.core.checkPermissions('notification'), true],
    ['requestPermissions(notification)', () => T.core.requestPermissions('notification'), true],
  ]],
  ['dpi', [
    ['LogicalSize(800,600).toPhysical(2)', () => new T.dpi.LogicalSize(800, 600).toPhysical(2)],
    ['PhysicalPosition(10,20).toLogical(2)', () => new T.dpi.PhysicalPosition(10, 20).toLogical(2)],
    ['Size(Logical) serialised', () => JSON.stringify(new T.dpi.Size(new T.dpi.LogicalSize(1, 2)))],
  ]],
  ['event', [
    ['listen demo-event', async () => { made.unlisten = await T.event.listen('demo-event', (e) => log(`demo-event ${describe(e.payload)}`, 'event')); return 'listening'; }],
    ['emit demo-event', () => T.event.emit('demo-event', { at: Date.now() })],
    ['emitTo main', () => T.event.emitTo('main', 'demo-event', 'to main')],
    ['once demo-event', () => T.event.once('demo-event', () => log('once fired', 'event')).then(() => 'armed')],
    ['unlisten', () => (made.unlisten ? made.unlisten() : 'not listening')],
  ]],
  ['image', [
    ['Image.new 1×1', async () => { made.image = await pixel(); return made.image.rid; }],
    ['rgba', async () => (made.image || (made.image = await pixel())).rgba()],
    ['size', async () => (made.image || (made.image = await pixel())).size()],
    ['close', async () => { const i = made.image; made.image = null; return i ? i.close() : 'none'; }],
    ['fromPath', () => T.image.Image.fromPath('/nonexistent.png'), true],
  ]],
  ['menu', [
    ['Menu.new with items', async () => {
      made.menu = await T.menu.Menu.new({ items: [
        { text: 'Say hello', action: () => log('menu item activated', 'event') },
        { item: 'Separator' }, { text: 'Pinned', checked: true },
      ] });
      return (await made.menu.items()).map((i) => i.kind);
    }],
    ['popup', () => (made.menu ? made.menu.popup() : 'make a menu first')],
    ['setAsWindowMenu', () => (made.menu ? made.menu.setAsWindowMenu() : 'make a menu first')],
    ['Menu.default', () => T.menu.Menu.default()],
  ]],
  ['path', [
    ...['homeDir', 'appDataDir', 'appConfigDir', 'cacheDir', 'downloadDir', 'tempDir', 'resourceDir']
      .map((name) => [name, () => T.path[name]()]),
    ['join a b c', () => T.path.join('a', 'b', 'c')], ['resolve', () => T.path.resolve('/a', '../b')],
    ['normalize', () => T.path.normalize('/a/./b/../c')], ['dirname', () => T.path.dirname('/a/b.txt')],
    ['extname', () => T.path.extname('/a/b.txt')], ['basename', () => T.path.basename('/a/b.txt', '.txt')],
    ['isAbsolute', () => T.path.isAbsolute('a/b')], ['resolveResource', () => T.path.resolveResource('x.json')],
    ['sep / delimiter', () => T.path.sep() + ' ' + T.path.delimiter()],
  ]],
  ['tray', [['TrayIcon.new', () => T.tray.TrayIcon.new({ tooltip: 'Trellune' }), true]]],
  ['window', [
    ['innerSize', () => w().innerSize()], ['outerSize', () => w().outerSize()],
    ['innerPosition', () => w().innerPosition()], ['scaleFactor', () => w().scaleFactor()],
    ['title', () => w().title()], ['theme', () => w().theme()], ['isMaximized', () => w().isMaximized()],
    ['isFocused', () => w().isFocused()], ['isResizable', () => w().isResizable()],
    ['isVisible', () => w().isVisible()],
    ['getAllWindows', async () => (await T.window.getAllWindows()).map((x) => x.label)],
    ['currentMonitor', () => T.window.currentMonitor()], ['availableMonitors', () => T.window.availableMonitors()],
    ['cursorPosition', () => T.window.cursorPosition()],
    KEEP_OPEN,
    ['setTitle', () => w().setTitle('Renamed'), true], ['minimize', () => w().minimize(), true],
    ['new Window("second")', () => new Promise((resolve, reject) => {
      const second = new T.window.Window('second');
      second.once('trellune://error', (e) => reject(new Error(`error event: ${e.payload}`)));
      second.once('trellune://created', () => resolve('created'));
    }), true],
  ]],
  ['webview', [
    ['getAllWebviews', async () => (await T.webview.getAllWebviews()).map((v) => `${v.window.label}/${v.label}`)],
    ['position', () => T.webview.getCurrentWebview().position()],
    ['size', () => T.webview.getCurrentWebview().size()],
    ['setZoom(1.5)', () => T.webview.getCurrentWebview().setZoom(1.5), true],
  ]],
  ['webviewWindow', [
    ['getAllWebviewWindows', async () => (await T.webviewWindow.getAllWebviewWindows()).map((x) => x.label)],
    ['size', () => T.webviewWindow.getCurrentWebviewWindow().size()],
    ['setBackgroundColor', () => T.webviewWindow.getCurrentWebviewWindow().setBackgroundColor('#000'), true],
  ]],
  ['mocks', [
    ['mockIPC (app name)', async () => {
      T.mocks.mockIPC((cmd) => `mocked answer to ${cmd}`);
      try { return await T.app.getName(); } finally { T.mocks.clearMocks(); }
    }],
    ['mockWindows', () => { T.mocks.mockWindows('pretend'); const label = w().label; T.mocks.clearMocks(); return label; }],
    ['mockConvertFileSrc', () => {
      T.mocks.mockConvertFileSrc('windows');
      const src = T.core.convertFileSrc('/a.png');
      T.mocks.clearMocks();
      return src;
    }],
  ]],
  ['notification', [
    ['sendNotification', () => T.notification.sendNotification({ title: 'Trellune', body: 'Hello from the bridge demo' })],
    ['isPermissionGranted', () => T.notification.isPermissionGranted()],
  ]],
];

function buildButtons() {
  const container = document.getElementById('modules');
  for (const [module, demos] of DEMOS) {
    const section = document.createElement('section');
    section.className = 'module';
    const heading = document.createElement('h3');
    heading.textContent = module;
    section.append(heading);
    for (const [label, call, refused] of demos) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      if (refused) {
        button.classList.add('refused');
        button.title = 'the shell refuses or fails this one';
      }
      button.addEventListener('click', () => runDemo(`${module}.${label}`, call));
      section.append(button);
    }
    container.append(section);
  }
}

async function watchWindow() {
  const current = w();
  await current.onResized((e) => log(`resized ${describe(e.payload)}`, 'event'));
  await current.onMoved((e) => log(`moved ${describe(e.payload)}`, 'event'));
  await current.onFocusChanged((e) => log(`focus ${e.payload}`, 'event'));
  await current.onThemeChanged((e) => log(`theme ${e.payload}`, 'event'));
  await current.onScaleChanged((e) => log(`scale ${describe(e.payload)}`, 'event'));
  await current.onDragDropEvent((e) => log(`drag ${describe(e.payload)}`, 'event'));
}

window.addEventListener('DOMContentLoaded', () => {
  const present = window.isTrellune === true && T !== undefined;
  document.getElementById('presence').className = present ? 'dot ok' : 'dot error';
  document.getElementById('presence-text').textContent = present ? 'Inside Trellune' : 'Browser (no bridge)';
  document.getElementById('clear-log').addEventListener('click', () => { document.getElementById('log').textContent = ''; });
  if (!present) {
    log('This page needs the Trellune desktop shell.', 'error');
    return;
  }
  buildButtons();
  watchWindow().catch((error) => log(`window events: ${error}`, 'error'));
});
