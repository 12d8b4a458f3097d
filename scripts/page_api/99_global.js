// The page bridge global object with its frozen modules. It stays open to
// additions: the notification page API adds its module next.

const { app } = parts.app;
const { core } = parts.core;
const { dpi } = parts.dpi;
const { eventModule } = parts.event;
const { image } = parts.image;
const { menu } = parts.menu;
const { mocks } = parts.mocks;
const { path } = parts.path;
const { tray } = parts.tray;
const { webview, webviewWindow } = parts.webview;
const { windowModule } = parts.window;

window['@@GLOBAL@@'] = {
  app,
  core,
  dpi,
  event: eventModule,
  image,
  menu,
  mocks,
  path,
  tray,
  webview,
  webviewWindow,
  window: windowModule,
};
for (const module of Object.values(window['@@GLOBAL@@'])) Object.freeze(module);
