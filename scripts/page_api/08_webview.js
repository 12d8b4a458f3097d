// `webview` and `webviewWindow`: web views, and windows seen together with
// their web view.

const { hooks, invoke } = parts.core;
const { PhysicalSize, PhysicalPosition, asSize, asPosition } = parts.dpi;
const { labelOf } = parts.menu;
const { EventTargetObject, TARGET_KIND, Window, announceCreation, defineCommands, getCurrentWindow } = parts.window;

class Webview extends EventTargetObject {
  static [TARGET_KIND] = 'Webview';

  // `window` is the window that holds the web view (an object with a label).
  constructor(window, label, options = {}) {
    super(label);
    this.window = window;
    if (!options.skip) {
      announceCreation(this, invoke('@@webview|create_webview@@',
        { windowLabel: window.label, options: { ...options, label } }));
    }
  }

  static async getByLabel(label) {
    return (await getAllWebviews()).find((w) => w.label === label) || null;
  }

  static getCurrent() { return getCurrentWebview(); }
  static getAll() { return getAllWebviews(); }
}

defineCommands(Webview, {
  position: ['@@webview|webview_position@@', null, (answer) => new PhysicalPosition(answer)],
  size: ['@@webview|webview_size@@', null, (answer) => new PhysicalSize(answer)],

  close: '@@webview|webview_close@@',
  hide: '@@webview|webview_hide@@',
  show: '@@webview|webview_show@@',
  setFocus: '@@webview|set_webview_focus@@',
  clearAllBrowsingData: '@@webview|clear_all_browsing_data@@',
  setSize: ['@@webview|set_webview_size@@', 'value', asSize],
  setPosition: ['@@webview|set_webview_position@@', 'value', asPosition],
  setAutoResize: ['@@webview|set_webview_auto_resize@@', 'value'],
  setZoom: ['@@webview|set_webview_zoom@@', 'value'],
  setBackgroundColor: ['@@webview|set_webview_background_color@@', 'color'],
  reparent: ['@@webview|reparent@@', 'window', labelOf],
});

function getCurrentWebview() {
  const { currentWebview } = hooks.metadata();
  return new Webview(getCurrentWindow(), currentWebview.label, { skip: true });
}

async function getAllWebviews() {
  const webviews = await invoke('@@webview|get_all_webviews@@');
  return webviews.map((w) => new Webview(new Window(w.windowLabel, { skip: true }), w.label, { skip: true }));
}

const webview = { Webview, getCurrentWebview, getAllWebviews };

// A window and its web view under one label: the Window methods, plus the
// Webview ones that Window lacks.
class WebviewWindow extends Window {
  static [TARGET_KIND] = 'WebviewWindow';

  constructor(label, options = {}) {
    super(label, { skip: true });
    if (!options.skip) {
      announceCreation(this, invoke('@@webview|create_webview_window@@', { options: { ...options, label } }));
    }
  }

  static async getByLabel(label) {
    return (await getAllWebviewWindows()).find((w) => w.label === label) || null;
  }

  static getCurrent() { return getCurrentWebviewWindow(); }
  static getAll() { return getAllWebviewWindows(); }

  // Both the window's and the web view's background.
  async setBackgroundColor(color) {
    await Promise.all([
      invoke('@@window|set_background_color@@', { label: this.label, value: color }),
      invoke('@@webview|set_webview_background_color@@', { label: this.label, color }),
    ]);
  }
}
for (const name of Object.getOwnPropertyNames(Webview.prototype)) {
  if (!(name in WebviewWindow.prototype)) {
    Object.defineProperty(WebviewWindow.prototype, name, Object.getOwnPropertyDescriptor(Webview.prototype, name));
  }
}

function getCurrentWebviewWindow() {
  return new WebviewWindow(hooks.metadata().currentWebview.label, { skip: true });
}

async function getAllWebviewWindows() {
  return (await invoke('@@window|get_all_windows@@')).map((label) => new WebviewWindow(label, { skip: true }));
}

const webviewWindow = { WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows };

parts.webview = { webview, webviewWindow };
