// A hosted page's use of every member of the page bridge, as its developers
// would write it with the declarations of types/.
import type { TrelluneApi } from '@trellune/page-api';

async function everything(bridge: TrelluneApi.Global): Promise<void> {
  const { app, core, dpi, event, image, menu, mocks, path, tray, webview, webviewWindow, notification } = bridge;
  const windowModule = bridge.window;

  // core
  const version: string = await core.invoke<string>('plugin:app|version');
  await core.invoke('plugin:event|emit', { event: 'x', payload: 1 }, { headers: { 'X-A': 'b' } });
  const callbackId: number = core.transformCallback((value: unknown) => value, true);
  const src: string = core.convertFileSrc('/tmp/a.png', 'trellune');
  const channel = new core.Channel<number>((n) => n.toFixed());
  channel.onmessage = (n: number) => void n;
  const channelText: string = channel.toJSON() + channel.id;
  channel.cleanupCallback();
  const listener: TrelluneApi.PluginListener = await core.addPluginListener('app', 'back-button', (p: unknown) => p);
  await listener.unregister();
  const direct = new core.PluginListener('app', 'x', 1);
  const permissions = await core.checkPermissions<{ state: string }>('notification');
  await core.requestPermissions<{ state: string }>('notification');
  const resource = new core.Resource(3);
  await resource.close();
  const hookKey: string = core.SERIALIZE_TO_IPC_FN;
  const inShell: boolean = core.isTrellune();

  // dpi
  const logical = new dpi.LogicalSize(10, 20);
  const physical: TrelluneApi.PhysicalSize = logical.toPhysical(2);
  const back: TrelluneApi.LogicalSize = new dpi.PhysicalSize({ Physical: { width: 2, height: 4 } }).toLogical(2);
  const lp = new dpi.LogicalPosition({ x: 1, y: 2 });
  const pp: TrelluneApi.PhysicalPosition = lp.toPhysical(1.5);
  const size = new dpi.Size(physical);
  const position = new dpi.Position(new dpi.PhysicalPosition(3, 4));
  const sized: number = size.toLogical(2).width + position.toPhysical(2).x + back.height + pp.y;

  // event
  const unlisten = await event.listen<string>('todo', (e) => e.payload.toUpperCase(), { target: 'main' });
  const unlistened: Promise<void> = unlisten();
  await unlistened;
  await event.once<number>(event.TrelluneEvent.WINDOW_RESIZED, (e) => e.id, { target: { kind: 'Window', label: 'main' } });
  await event.emit('todo', { done: true });
  await event.emitTo('main', 'todo', 1);
  await event.emitTo({ kind: 'AnyLabel', label: 'main' }, 'todo');
  const dragDrop: 'trellune://drag-drop' = event.TrelluneEvent.DRAG_DROP;

  // image
  const picture = await image.Image.new(new Uint8Array([0, 0, 0, 255]), 1, 1);
  const pixels: Uint8Array = await picture.rgba();
  const pictureSize: TrelluneApi.ImageSize = await picture.size();
  await image.Image.fromBytes([1, 2]).catch(() => null);
  await image.Image.fromPath('/x.png').catch(() => null);
  const imageArg = image.transformImage<number>(picture);

  // menu
  const item = await menu.MenuItem.new({ text: 'Open', accelerator: 'Ctrl+O', action: (id: string) => id });
  const check = await menu.CheckMenuItem.new({ text: 'Pin', checked: true });
  const icon = await menu.IconMenuItem.new({ text: 'Pic', icon: menu.NativeIcon.Folder });
  const separator = await menu.PredefinedMenuItem.new({ item: 'Separator' });
  const about = await menu.PredefinedMenuItem.new({ item: { About: { name: 'Trellune', icon: picture } } });
  const submenu = await menu.Submenu.new({ text: 'File', items: [item, { text: 'New' }, separator] });
  const bar = await menu.Menu.new({ items: [submenu, check, icon, about] });
  const fallback = await menu.Menu.default();
  await bar.append([item]);
  await bar.prepend(check);
  await bar.insert([{ text: 'Inserted' }], 1);
  await bar.remove(check);
  const removed: TrelluneApi.AnyMenuItem | null = await bar.removeAt(0);
  const all: TrelluneApi.AnyMenuItem[] = await bar.items();
  await bar.get('id');
  await bar.popup(new dpi.LogicalPosition(1, 1), 'main');
  await bar.setAsAppMenu();
  await bar.setAsWindowMenu(windowModule.getCurrentWindow());
  await submenu.setAsWindowsMenuForNSApp();
  await submenu.setAsHelpMenuForNSApp();
  const label: string = await item.text();
  await item.setText('Open…');
  const enabled: boolean = await item.isEnabled();
  await item.setEnabled(false);
  await item.setAccelerator(null);
  const checked: boolean = await check.isChecked();
  await check.setChecked(false);
  await icon.setIcon(picture);
  await separator.setText('—');
  const fromKind = menu.itemFromKind([1, 'id', 'Check']);
  const ids: string = item.id + item.kind + item.rid;

  // path
  const dirs: Array<() => Promise<string>> = [
    path.appCacheDir, path.appConfigDir, path.appDataDir, path.appLocalDataDir, path.appLogDir, path.audioDir,
    path.cacheDir, path.configDir, path.dataDir, path.desktopDir, path.documentDir, path.downloadDir,
    path.executableDir, path.fontDir, path.homeDir, path.localDataDir, path.pictureDir, path.publicDir,
    path.resourceDir, path.runtimeDir, path.tempDir, path.templateDir, path.videoDir,
  ];
  const joined: string = await path.join('a', 'b', 'c');
  await path.resolve('a', '..', 'b');
  await path.resolveResource('data.json');
  await path.normalize('/a/./b');
  await path.dirname('/a/b');
  await path.extname('a.txt');
  await path.basename('/a/b.txt', '.txt');
  const absolute: boolean = await path.isAbsolute('/a');
  const separators: string = path.sep() + path.delimiter();
  const code: number = path.BaseDirectory.AppData;

  // tray
  const trayIcon = await tray.TrayIcon.new({ tooltip: 'Trellune', menu: bar, action: () => undefined });
  await tray.TrayIcon.getById('t');
  await tray.TrayIcon.removeById('t');
  await trayIcon.setIcon(picture);
  await trayIcon.setMenu(null);
  await trayIcon.setTooltip('t');
  await trayIcon.setTitle('t');
  await trayIcon.setVisible(true);
  await trayIcon.setTempDirPath('/tmp');
  await trayIcon.setIconAsTemplate(true);
  await trayIcon.setIconWithAsTemplate(picture, false);
  await trayIcon.setShowMenuOnLeftClick(false);

  // window
  const current = windowModule.getCurrentWindow();
  const windows: TrelluneApi.Window[] = await windowModule.getAllWindows();
  const monitor = await windowModule.currentMonitor();
  const monitorName: string | null | undefined = monitor?.name;
  await windowModule.primaryMonitor();
  await windowModule.monitorFromPoint(0, 0);
  const monitors: TrelluneApi.Monitor[] = await windowModule.availableMonitors();
  const cursor: TrelluneApi.PhysicalPosition = await windowModule.cursorPosition();
  const made = new windowModule.Window('second', { title: 'Second' });
  await made.once('trellune://error', (e) => e.payload);
  await windowModule.Window.getByLabel('main');
  windowModule.Window.getCurrent();
  await windowModule.Window.getAll();
  await windowModule.Window.getFocusedWindow();
  const factor: number = await current.scaleFactor();
  const inner: TrelluneApi.PhysicalSize = await current.innerSize();
  await current.outerSize();
  await current.innerPosition();
  await current.outerPosition();
  const flags: boolean[] = await Promise.all([
    current.isFullscreen(), current.isMinimized(), current.isMaximized(), current.isFocused(),
    current.isDecorated(), current.isResizable(), current.isMaximizable(), current.isMinimizable(),
    current.isClosable(), current.isVisible(), current.isEnabled(), current.isAlwaysOnTop(),
  ]);
  const title: string = await current.title();
  const theme: TrelluneApi.Theme | null = await current.theme();
  await current.activityName().catch(() => '');
  await current.sceneIdentifier().catch(() => '');
  const refused: Array<Promise<void>> = [
    current.center(), current.close(), current.destroy(), current.hide(), current.show(), current.maximize(),
    current.unmaximize(), current.toggleMaximize(), current.minimize(), current.unminimize(), current.setFocus(),
    current.startDragging(), current.clearEffects(), current.requestUserAttention(windowModule.UserAttentionType.Critical),
    current.setResizable(true), current.setEnabled(true), current.setMaximizable(true), current.setMinimizable(true),
    current.setClosable(true), current.setTitle('t'), current.setDecorations(true), current.setShadow(true),
    current.setEffects({ effects: [windowModule.Effect.Mica], state: windowModule.EffectState.Active }),
    current.setAlwaysOnTop(true), current.setAlwaysOnBottom(false), current.setContentProtected(true),
    current.setSize(new dpi.LogicalSize(800, 600)), current.setMinSize(null), current.setMaxSize(new dpi.Size(inner)),
    current.setSizeConstraints({ minWidth: 10 }), current.setPosition(new dpi.PhysicalPosition(0, 0)),
    current.setFullscreen(false), current.setSimpleFullscreen(false), current.setFocusable(true), current.setIcon(picture),
    current.setSkipTaskbar(false), current.setCursorGrab(false), current.setCursorVisible(true), current.setCursorIcon('default'),
    current.setCursorPosition(new dpi.LogicalPosition(1, 1)), current.setIgnoreCursorEvents(false),
    current.setBackgroundColor('#000'), current.startResizeDragging('East'), current.setBadgeCount(1),
    current.setBadgeLabel('1'), current.setOverlayIcon(), current.setProgressBar({ status: windowModule.ProgressBarStatus.Normal, progress: 5 }),
    current.setVisibleOnAllWorkspaces(true), current.setTitleBarStyle('overlay'), current.setTheme('dark'),
  ];
  await Promise.allSettled(refused);
  await current.listen<string>('todo', (e) => e.payload);
  await current.once('todo', () => undefined);
  await current.emit('todo', 1);
  await current.emitTo('main', 'todo', 1);
  await current.onResized(({ payload }) => payload.width);
  await current.onMoved(({ payload }) => payload.x);
  await current.onCloseRequested(async (request) => { request.preventDefault(); void request.isPreventDefault(); });
  await current.onDragDropEvent(({ payload }) => (payload.type === 'drop' ? payload.paths : []));
  await current.onFocusChanged(({ payload }) => !payload);
  await current.onScaleChanged(({ payload }) => payload.scaleFactor);
  await current.onThemeChanged(({ payload }) => payload === 'dark');
  const closeEvent = new windowModule.CloseRequestedEvent({ event: 'x', id: 1, payload: null });
  const dpiAgain = new windowModule.PhysicalSize(1, 2).toLogical(1);

  // webview
  const view = webview.getCurrentWebview();
  const views: TrelluneApi.Webview[] = await webview.getAllWebviews();
  const windowLabel: string = views[0].window.label;
  await webview.Webview.getByLabel('main');
  webview.Webview.getCurrent();
  await webview.Webview.getAll();
  const viewPosition: TrelluneApi.PhysicalPosition = await view.position();
  const viewSize: TrelluneApi.PhysicalSize = await view.size();
  await Promise.allSettled([
    view.close(), view.hide(), view.show(), view.setFocus(), view.clearAllBrowsingData(),
    view.setSize(new dpi.LogicalSize(1, 1)), view.setPosition(new dpi.LogicalPosition(1, 1)), view.setAutoResize(true),
    view.setZoom(1.5), view.setBackgroundColor('#fff'), view.reparent('main'),
  ]);
  await view.listen('todo', () => undefined);
  await view.onDragDropEvent(() => undefined);
  const newView = new webview.Webview(current, 'side', { url: '/' });

  // webviewWindow
  const both = webviewWindow.getCurrentWebviewWindow();
  await webviewWindow.getAllWebviewWindows();
  await webviewWindow.WebviewWindow.getByLabel('main');
  const bothSize: TrelluneApi.PhysicalSize = await both.size();
  await both.innerSize();
  await both.setBackgroundColor('#fff').catch(() => undefined);
  await both.listen('todo', () => undefined);
  const made2 = new webviewWindow.WebviewWindow('third', { url: '/' });

  // app
  const names: string[] = await Promise.all([app.getName(), app.getVersion(), app.getIdentifier(), app.getShellVersion()]);
  const bundle: TrelluneApi.BundleTypeValue | null = await app.getBundleType();
  const multiple: boolean = await app.supportsMultipleWindows();
  await Promise.allSettled([
    app.defaultWindowIcon(), app.exit(1), app.hide(), app.show(), app.setTheme('dark'), app.setDockVisibility(true),
    app.fetchDataStoreIdentifiers(), app.removeDataStore([1, 2]),
  ]);
  await app.onBackButtonPress(({ canGoBack }) => canGoBack).catch(() => undefined);
  const appImage: 'appimage' = app.BundleType.AppImage;

  // mocks
  mocks.mockIPC((cmd, payload) => (cmd === 'plugin:app|name' ? 'mocked' : payload), { shouldMockEvents: true });
  mocks.mockWindows('main', 'second');
  mocks.mockConvertFileSrc('linux');
  mocks.clearMocks();

  // notification
  notification.sendNotification({ title: 'Hello', body: 'World' });
  notification.sendNotification('plain');
  notification.sendNotification({ body: 'The record allows a notification without a title' });
  const granted: boolean = await notification.isPermissionGranted();
  await notification.requestPermission();
  await notification.onAction(() => undefined);
  await notification.onNotificationReceived((n) => n.title);
  await notification.registerActionTypes([]);
  const pending: unknown[] = await notification.pending();
  await notification.cancel([1]);
  await notification.cancelAll();
  const active: unknown[] = await notification.active();
  await notification.removeActive([{ id: 1, tag: 'a' }]);
  await notification.removeAllActive();
  await notification.createChannel({ id: 'news', name: 'News' });
  await notification.removeChannel('news');
  const channels: TrelluneApi.NotificationChannel[] = await notification.channels();
  const importance: number = notification.Importance.High;

  void [version, callbackId, src, channelText, direct, permissions, hookKey, inShell, sized, dragDrop, pixels,
    pictureSize, imageArg, fallback, removed, all, label, enabled, checked, fromKind, ids, dirs, joined, absolute,
    separators, code, monitorName, monitors, cursor, windows, factor, flags, title, theme, closeEvent, dpiAgain,
    windowLabel, viewPosition, viewSize, newView, bothSize, made2, names, bundle, multiple, appImage, granted,
    importance, pending, active, channels];
}

// The global, as a page reaches it.
if (window.isTrellune && window.__TRELLUNE__) {
  void everything(window.__TRELLUNE__);
}
const fromGlobalThis: TrelluneApi.Global | undefined = globalThis.__TRELLUNE__;
void fromGlobalThis;
