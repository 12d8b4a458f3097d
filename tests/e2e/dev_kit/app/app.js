// Asks the shell through its bridge, as the hosted application does; the
// tests read the answer back through WebDriver.
window.appReport = (async () => {
  const api = window.__TRELLUNE__;
  const name = await api.app.getName();
  const size = await api.window.getCurrentWindow().innerSize();
  document.getElementById('name').textContent = name;
  document.getElementById('size').textContent = `${size.width} × ${size.height}`;
  return { name, size: { width: size.width, height: size.height } };
})();
