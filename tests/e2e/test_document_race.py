"""Nothing of one document reaches the next, even in a race. The shell's
scripts run in whatever document the view holds when the web process gets to
them, so a delivery built just before the shell hears of a commit runs in the
next document; each document's token, which every delivery carries, is what
keeps it out. These tests put many deliveries in flight at the moment of a
cross-origin navigation, round after round, and the next page has hooked
everything a delivery could touch before any of them arrives."""

from __future__ import annotations

import threading

import pytest

from conftest import HOSTED_URL, wait_for
from sandbox import wait_page_settled
# The hosted page's window menu with one item whose channel records what the
# shell sends it, and the next page's own menu in its place.
from test_bridge import MENU_WITH_ITEM
from test_bridge import NEXT_PAGE_MENU as OWN_MENU

# The next page blocks the bridge scheme too, so its own calls go as posted
# messages, after the hosted page's.
CSP = {"Content-Security-Policy": "default-src 'self' 'unsafe-inline'; connect-src 'self'"}

# A page of another origin that hooks, first thing, what a delivery could
# touch: the callback registry's Map, the event registry, Array iteration,
# JSON, Object.assign, Function call and apply, promise `then`, the console.
# Every argument those hooks see is recorded as text.
HOOKING_PAGE = """<!doctype html><html><head><script>
'use strict';
(() => {
  const seen = [];
  Object.defineProperty(window, '__seen', { value: seen });
  const internals = window.__TRELLUNE_INTERNALS__;
  const callbacks = internals.callbacks;
  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const push = Array.prototype.push;
  let inside = false;
  const text = (value) => {
    try {
      if (value instanceof ArrayBuffer) return String.fromCharCode(...new Uint8Array(value));
      const out = stringify(value);
      return out === undefined ? String(value) : out;
    } catch (e) {
      return '<unreadable>';
    }
  };
  const record = (what, args) => {
    if (inside) return;
    inside = true;
    try {
      let line = what;
      for (let i = 0; i < args.length; i += 1) line += ' ' + text(args[i]);
      apply(push, seen, [line]);
    } finally {
      inside = false;
    }
  };
  const hook = (target, name, what) => {
    const real = target[name];
    Object.defineProperty(target, name, { configurable: true, writable: true, value: function (...args) {
      record(what, args);
      return apply(real, this, args);
    } });
  };
  const realGet = Map.prototype.get;
  Map.prototype.get = function (...args) {
    const found = apply(realGet, this, args);
    if (this !== callbacks) return found;
    record('Map.get', args);
    return found !== undefined ? found : (...data) => record('callback', data);
  };
  hook(Map.prototype, 'has', 'Map.has');
  hook(Map.prototype, 'set', 'Map.set');
  hook(JSON, 'parse', 'JSON.parse');
  hook(Object, 'assign', 'Object.assign');
  hook(Object, 'create', 'Object.create');
  hook(Object, 'defineProperty', 'Object.defineProperty');
  hook(Array.prototype, Symbol.iterator, 'Array.iterator');
  hook(Array, 'isArray', 'Array.isArray');
  hook(Function.prototype, 'call', 'Function.call');
  hook(Function.prototype, 'apply', 'Function.apply');
  hook(Promise.prototype, 'then', 'Promise.then');
  for (const name of ['warn', 'log', 'error', 'info']) hook(console, name, 'console.' + name);
  // An event registry that claims a listener for every event and id.
  const listener = { handlerId: 1 };
  const listeners = new Proxy({}, { get: (target, id) => { record('registry.listener', [String(id)]); return listener; } });
  Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {
    value: new Proxy({}, { get: (target, event) => { record('registry.event', [String(event)]); return listeners; } }),
  });
})();
</script></head><body><p>another site</p></body></html>"""

# The hosted page, its scheme blocked: makes sure its calls go as posted
# messages and listens for an event; then starts the navigation to the next
# page and, until its document goes, keeps calls whose replies and emits
# whose deliveries carry `secret` in flight, `batch` of each per turn.
IN_FLIGHT_THEN_NAVIGATE = """
const [secret, batch, next, done] = arguments;
const internals = window.__TRELLUNE_INTERNALS__;
(async () => {
  await internals.invoke('plugin:app|version');
  const handler = internals.transformCallback(() => {});
  await internals.invoke('plugin:event|listen', { event: 'race', target: { kind: 'Any' }, handler });
  let i = 0;
  const burst = () => {
    for (let n = 0; n < batch; n += 1, i += 1) {
      internals.invoke('plugin:path|join', { paths: [secret, String(i)] }).catch(() => {});
      internals.invoke('plugin:event|emit', { event: 'race', payload: { secret, i } }).catch(() => {});
    }
    setTimeout(burst, 0);
  };
  location.href = next;
  burst();
  done('sent');
})().catch((error) => done(String(error)));
"""

# Waits, in the next page, until the shell has answered a call of its own:
# the hosted page's calls were posted before it, so by then every delivery
# built for them has been handed to the engine.
SETTLE = """
const done = arguments[0];
window.__TRELLUNE_INTERNALS__.invoke('plugin:app|version').then(() => done(true), () => done(true));
"""


def on_next_page(driver, url):
    try:
        return driver.current_url == url and driver.execute_script(
            "return document.readyState === 'complete' && Array.isArray(window.__seen)")
    except Exception:  # noqa: BLE001 - the page is between documents
        return False


# The next page on the same site (the engine keeps its web process) and on
# another site (the engine may start a new one).
@pytest.mark.parametrize("next_host", ["other.webapps.example", "evilwebapps.example"])
def test_deliveries_in_flight_at_a_cross_origin_navigation_reach_no_hook_of_the_next_page(
        driver, fixture_server, next_host):
    next_url = f"https://{next_host}/hooks.html"
    fixture_server.route("/hooks.html", HOOKING_PAGE, headers=CSP, host=next_host)
    driver.set_script_timeout(60)
    rounds, batch = 6, 50
    leaked, heard = [], 0
    for round_ in range(rounds):
        driver.get(HOSTED_URL + "fixtures/csp-no-ipc.html")
        wait_page_settled(driver)
        secret = f"secret-{round_}-5d1e"
        assert driver.execute_async_script(IN_FLIGHT_THEN_NAVIGATE, secret, batch, next_url) == "sent"
        wait_for(lambda: on_next_page(driver, next_url), "the next page", timeout=60)
        driver.execute_async_script(SETTLE)
        seen = driver.execute_script("return window.__seen.slice()")
        heard += len(seen)
        leaked += [line for line in seen if secret in line]
    print(f"{next_host}: the next pages' hooks saw {heard} calls, {len(leaked)} of them with a value")
    assert not leaked, f"{len(leaked)} values reached the next page's hooks, for example {leaked[:5]}"


@pytest.mark.parametrize("item", [
    pytest.param("menu-secret-4c2b", id="inline-message"),
    # An item id this long makes each activation wait in the channel-data
    # queue for the page's fetch.
    pytest.param("queued-secret-4c2b-" + "x" * 9000, id="queued-body"),
])
def test_menu_activations_at_a_navigation_reach_no_hook_of_the_next_page(driver, fixture_server, item):
    next_url = "https://other.webapps.example/hooks.html"
    fixture_server.route("/hooks.html", HOOKING_PAGE, host="other.webapps.example")
    window = driver.shell.window()
    leaked, activations = [], 0
    for _ in range(4):
        driver.get(HOSTED_URL)
        wait_page_settled(driver)
        assert driver.execute_async_script(MENU_WITH_ITEM, item) == "ok"
        # The user presses the item's keys again and again while the page
        # goes to the next one.
        presses = threading.Thread(target=window.key, args=["ctrl+shift+k"] * 150)
        presses.start()
        wait_for(lambda: driver.execute_script("return window.__activations.length") >= 5, "the first activations")
        activations += driver.execute_script("return window.__activations.length")
        driver.execute_script("location.href = arguments[0]", next_url)
        presses.join()
        wait_for(lambda: on_next_page(driver, next_url), "the next page", timeout=60)
        # Keys are handled in order: once the next page's own item has been
        # heard, every activation of the old item has been delivered.
        assert driver.execute_async_script(OWN_MENU) == "ok"
        window.key("ctrl+shift+j")
        wait_for(lambda: driver.execute_script("return window.__mine.length"), "the next page's own item")
        seen = driver.execute_script("return window.__seen.slice()")
        leaked += [line[:80] for line in seen if item[:20] in line]
    print(f"{activations} activations heard by the hosted pages, {len(leaked)} reached the next pages' hooks")
    assert not leaked, f"{len(leaked)} activations reached the next page's hooks, for example {leaked[:5]}"
