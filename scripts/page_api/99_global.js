// The page bridge global object with its frozen modules. It stays open to
// additions: the notification page API adds its module next.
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
