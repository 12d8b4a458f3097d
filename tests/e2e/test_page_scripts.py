"""The bridge's page scripts in the shell's own web view: the invoke key stays
out of reach of page code, the internal members hold, payloads are encoded as
the shell expects, callback ids are random, and drag regions decide as
designed."""

from __future__ import annotations

import re

import pytest

from conftest import HOSTED_URL

# Any text the page could have seen that looks like the invoke key (20
# characters of the Z85 alphabet) or names the fields that carry it.
Z85_KEY = re.compile(r"^[0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}$")
QUOTED_Z85_KEY = re.compile(r"[\"'`][0-9a-zA-Z.\-:+=^!/*?&<>()\[\]{}@%$#]{20}[\"'`]")
KEY_NAMES = re.compile(r"__TRELLUNE_INVOKE_KEY__|trellune-invoke-key", re.IGNORECASE)

# Runs in the page (WebDriver's scripts share the page's world). Installs a
# hostile page: every global, prototype member, getter and setter that a
# transport could touch is replaced by a spy that records what it was given.
# `hostile.restore()` puts the originals back so that WebDriver can answer.
HOSTILE_PAGE = r"""
const hostile = (() => {
  const seen = new Set();
  const hooks = new Set();
  const undo = [];
  // The spies use only these originals, captured before anything is replaced.
  const { apply, construct, ownKeys, getOwnPropertyDescriptor, defineProperty, deleteProperty } = Reflect;
  const originalToString = Function.prototype.toString;
  const record = (hook, ...values) => {
    hooks.add(hook);
    for (const value of values) {
      try {
        if (typeof value === 'string') {
          seen.add(value);
        } else if (typeof value === 'function') {
          seen.add(apply(originalToString, value, []));
        } else if (value !== null && typeof value === 'object') {
          for (const name of ownKeys(value)) {
            seen.add(String(name));
            const d = getOwnPropertyDescriptor(value, name);
            if (d && typeof d.value === 'string') seen.add(d.value);
          }
        }
      } catch (e) { /* a revoked or exotic object: nothing to read */ }
    }
  };
  const replace = (target, name, make) => {
    const before = getOwnPropertyDescriptor(target, name);
    const original = target[name];
    defineProperty(target, name, { value: make(original), writable: true, configurable: true });
    undo.push(() => before ? defineProperty(target, name, before) : deleteProperty(target, name));
  };
  const spy = (target, name, hook) => replace(target, name, (original) => function (...args) {
    record(hook, this, ...args);
    return new.target ? construct(original, args, new.target) : apply(original, this, args);
  });
  const accessor = (target, name, hook) => {
    defineProperty(target, name, {
      get() { record(hook + ' getter', this); return undefined; },
      set(value) { record(hook + ' setter', this, value); },
      configurable: true,
    });
    undo.push(() => deleteProperty(target, name));
  };

  spy(window, 'fetch', 'fetch');
  spy(window, 'Headers', 'Headers');
  for (const m of ['set', 'append', 'get', 'has']) spy(Headers.prototype, m, 'Headers.' + m);
  for (const m of ['json', 'text', 'arrayBuffer']) spy(Response.prototype, m, 'Response.' + m);
  spy(JSON, 'stringify', 'JSON.stringify');
  spy(JSON, 'parse', 'JSON.parse');
  spy(Promise.prototype, 'then', 'Promise.then');
  spy(Reflect, 'apply', 'Reflect.apply');
  for (const m of ['create', 'keys', 'entries', 'assign', 'freeze', 'defineProperty']) spy(Object, m, 'Object.' + m);
  spy(Function.prototype, 'bind', 'Function.bind');
  for (const m of ['toLowerCase', 'indexOf', 'slice', 'trim']) spy(String.prototype, m, 'String.' + m);
  spy(window, 'encodeURIComponent', 'encodeURIComponent');
  spy(console, 'warn', 'console.warn');
  const handler = window.webkit.messageHandlers.ipc;
  spy(handler, 'postMessage', 'messageHandlers.ipc.postMessage');
  replace(window, 'ipc', () => ({ postMessage: (text) => record('ipc.postMessage', text) }));
  for (const name of ['Trellune-Invoke-Key', '__TRELLUNE_INVOKE_KEY__', 'Content-Type', 'Trellune-Callback',
                      'headers', 'body', 'method', 'cmd', 'payload', 'options', 'customProtocolIpcBlocked']) {
    accessor(Object.prototype, name, 'Object.prototype.' + name);
  }
  accessor(String.prototype, '__TRELLUNE_TO_IPC_KEY__', 'String.prototype hook key');
  accessor(Array.prototype, '0', 'Array.prototype[0]');
  replace(Object.prototype, 'toJSON', () => function (key) { record('toJSON', this, key); return this; });
  for (const C of [Map, Uint8Array, ArrayBuffer]) {
    defineProperty(C, Symbol.hasInstance, { value: (v) => { record(C.name + ' instanceof', v); return false; }, configurable: true });
    undo.push(() => deleteProperty(C, Symbol.hasInstance));
  }

  const internals = window.__TRELLUNE_INTERNALS__;
  return {
    internals,
    restore() { for (const step of undo.reverse()) step(); },
    report() {
      for (const name of ownKeys(internals)) record('internals.' + String(name), internals[name]);
      record('ipc shim', window.webkit, handler);
      return { seen: [...seen], hooks: [...hooks] };
    },
  };
})();
"""

INVOKE_THROUGH_HOSTILE_PAGE = HOSTILE_PAGE + r"""
const done = arguments[arguments.length - 1];
(async () => {
  const payload = { list: [1, 2], map: new Map([['k', 'v']]), bytes: new Uint8Array([1, 2]), nested: { a: 1 } };
  let outcome;
  try {
    const answer = hostile.internals.invoke('plugin:app|version', payload, { headers: { 'X-Probe': 'p' } });
    const silence = new Promise((resolve) => setTimeout(resolve, 20000, 'no answer within 20 s'));
    outcome = await Promise.race([answer.then((ok) => ({ ok })), silence.then((error) => ({ error }))]);
  } catch (error) {
    outcome = { error: String(error) };
  }
  const report = hostile.report();
  hostile.restore();
  done({ outcome, ...report });
})();
"""


def _suspicious(seen: list[str]) -> list[str]:
    return [text for text in seen
            if Z85_KEY.match(text) or KEY_NAMES.search(text) or QUOTED_Z85_KEY.search(text)]


@pytest.mark.parametrize("page, transport", [
    (None, "scheme"),
    ("/fixtures/csp-no-ipc.html", "posted messages"),  # connect-src blocks the ipc scheme
])
def test_invoke_key_never_reaches_a_hostile_page(driver, fixture_server, page, transport):
    if page:
        fixture_server.alias("/", page)
        driver.get(HOSTED_URL)
    result = driver.execute_async_script(INVOKE_THROUGH_HOSTILE_PAGE)

    assert _suspicious(result["seen"]) == [], \
        f"page code saw the invoke key or its field over {transport} (spies that ran: {result['hooks']})"
    assert "messageHandlers.ipc.postMessage" not in result["hooks"]
    assert "ipc.postMessage" not in result["hooks"]
    assert "toJSON" in result["hooks"], "the spies should have been live while the payload was encoded"
    assert result["outcome"] == {"ok": "0.1.0"}, f"invoke over {transport} should still work: {result['outcome']}"


PROTECTED_MEMBERS = ["postMessage", "metadata", "__TRELLUNE_PATTERN__", "ipc", "transformCallback",
                     "unregisterCallback", "runCallback", "callbacks", "convertFileSrc", "invoke", "deliver",
                     "acceptReceiver"]


def test_presence_flag_and_internal_members_cannot_be_overwritten(driver):
    result = driver.execute_async_script(r"""
      const [members, done] = arguments;
      const internals = window.__TRELLUNE_INTERNALS__;
      const before = Object.fromEntries(members.map((name) => [name, internals[name]]));
      const attempts = [];
      const attempt = (what, fn) => { try { fn(); attempts.push(what + ': allowed'); } catch (e) { attempts.push(what + ': ' + e.name); } };
      attempt('assign flag', () => { window.isTrellune = false; });
      attempt('delete flag', () => { delete window.isTrellune; });
      attempt('redefine flag', () => Object.defineProperty(window, 'isTrellune', { value: false }));
      attempt('assign internals', () => { window.__TRELLUNE_INTERNALS__ = {}; });
      for (const name of members) {
        attempt('assign ' + name, () => { internals[name] = () => 'replaced'; });
        attempt('delete ' + name, () => { delete internals[name]; });
        attempt('redefine ' + name, () => Object.defineProperty(internals, name, { value: 'replaced' }));
      }
      const changed = members.filter((name) => internals[name] !== before[name]);
      const descriptors = members.map((name) => {
        const d = Object.getOwnPropertyDescriptor(internals, name);
        return [name, d.writable, d.enumerable, d.configurable];
      });
      internals.invoke('plugin:app|name').then(
        (name) => done({ flag: window.isTrellune, sameInternals: window.__TRELLUNE_INTERNALS__ === internals,
                         changed, descriptors, name, pattern: internals.__TRELLUNE_PATTERN__.pattern,
                         patternFrozen: Object.isFrozen(internals.__TRELLUNE_PATTERN__),
                         ipcFrozen: Object.isFrozen(internals.ipc), attempts }),
        (error) => done({ error: String(error) }));
    """, PROTECTED_MEMBERS)

    assert result.get("flag") is True, result
    assert result["sameInternals"]
    assert result["changed"] == [], f"members replaced by the page: {result['changed']}"
    assert result["descriptors"] == [[name, False, False, False] for name in PROTECTED_MEMBERS]
    assert result["name"] == "Trellune", "invoke should still work after the attempts"
    assert (result["pattern"], result["patternFrozen"], result["ipcFrozen"]) == ("brownfield", True, True)


def test_payload_encoding_as_the_shell_sees_it(driver):
    result = driver.execute_async_script(r"""
      const done = arguments[arguments.length - 1];
      const internals = window.__TRELLUNE_INTERNALS__;
      const settle = (p) => p.then((value) => ({ ok: value }), (error) => ({ error: String(error) }));
      Promise.all([
        settle(internals.invoke('plugin:path|join')),
        settle(internals.invoke('plugin:path|join', { paths: undefined })),
        settle(internals.invoke('plugin:path|join', { paths: ['a', 'b'], unused: undefined })),
        settle(internals.invoke('plugin:path|join', { paths: new Map([['0', 'x']]) })),
      ]).then(done);
    """)
    no_payload, undefined_member, with_paths, map_payload = result
    if no_payload.get("error") == "Command join not found":
        pytest.skip("the shell does not register the path module's commands yet")

    assert "missing required key paths" in no_payload.get("error", ""), \
        f"invoke without a payload should send {{}}: {no_payload}"
    assert "missing required key paths" in undefined_member.get("error", ""), \
        f"an undefined member should vanish from the JSON: {undefined_member}"
    assert with_paths == {"ok": "a/b"}
    # A Map becomes a plain object, which join refuses as its list of paths.
    assert "paths" in map_payload.get("error", ""), map_payload


def test_callback_ids_are_random_u32_and_unknown_ids_warn(driver):
    result = driver.execute_async_script(r"""
      const done = arguments[arguments.length - 1];
      const internals = window.__TRELLUNE_INTERNALS__;
      const ids = Array.from({ length: 2000 }, () => internals.transformCallback(() => {}));
      ids.forEach((id) => internals.unregisterCallback(id));
      const warnings = [];
      const warn = console.warn;
      console.warn = (...args) => warnings.push(args.join(' '));
      internals.runCallback(4242424242, null);
      console.warn = warn;
      done({ ids, warnings, left: internals.callbacks.size });
    """)
    ids = result["ids"]
    assert all(isinstance(i, int) and 0 <= i < 2 ** 32 for i in ids), "ids should be unsigned 32-bit integers"
    assert len(set(ids)) == len(ids), "ids should be distinct"
    assert ids != sorted(ids) and any(i >= 2 ** 31 for i in ids), "ids should be random, not sequential"
    assert len(result["warnings"]) == 1 and "4242424242" in result["warnings"][0] \
        and "reloaded" in result["warnings"][0], result["warnings"]


# Synthetic presses: the drag-region handler prevents the default action
# exactly when it decides on a drag (and then sends the drag command, which
# the grant refuses, so the window stays where it is).
DRAG_CASES = [
    # (markup, id of the pressed element, button, click count, expect drag)
    ('<div id="t" data-trellune-drag-region>bar</div>', "t", 0, 1, True),
    ('<div id="t" data-trellune-drag-region="true">bar</div>', "t", 0, 1, True),
    ('<div data-trellune-drag-region><span id="t">child</span></div>', "t", 0, 1, False),
    ('<div data-trellune-drag-region="deep"><span id="t">child</span></div>', "t", 0, 1, True),
    ('<div data-trellune-drag-region="deep"><button id="t">b</button></div>', "t", 0, 1, False),
    ('<div data-trellune-drag-region="deep"><a id="t" href="#">a</a></div>', "t", 0, 1, False),
    ('<div data-trellune-drag-region="deep"><span id="t" role="tab">t</span></div>', "t", 0, 1, False),
    ('<div data-trellune-drag-region="deep"><span id="t" tabindex="-1">t</span></div>', "t", 0, 1, True),
    ('<div data-trellune-drag-region="deep"><span id="t" data-trellune-drag-region="false">n</span></div>',
     "t", 0, 1, False),
    ('<button id="t" data-trellune-drag-region>marked button</button>', "t", 0, 1, True),
    ('<div data-trellune-drag-region="deep"><span id="t" data-trellune-drag-region="other">o</span></div>',
     "t", 0, 1, True),
    ('<div id="t" data-trellune-drag-region>bar</div>', "t", 2, 1, False),  # right button
    ('<div id="t" data-trellune-drag-region>bar</div>', "t", 0, 3, False),  # triple click
    ('<div id="t">no region</div>', "t", 0, 1, False),
]


def test_drag_region_decisions(driver):
    results = driver.execute_async_script(r"""
      const [cases, done] = arguments;
      const host = document.createElement('div');
      document.body.appendChild(host);
      done(cases.map(([markup, id, button, detail]) => {
        host.innerHTML = markup;
        const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, composed: true, button, detail });
        return !host.querySelector('#' + id).dispatchEvent(event);
      }));
    """, [list(case[:4]) for case in DRAG_CASES])
    wrong = [(markup, button, detail, expected) for (markup, _, button, detail, expected), got
             in zip(DRAG_CASES, results) if got != expected]
    assert wrong == [], f"drag decisions that differ from the expected ones: {wrong}"
