"""The page bridge end to end: invocations from real pages in the real shell,
over the "ipc" scheme and over posted messages, and their refusals."""

from __future__ import annotations

import pytest

from conftest import HOSTED_URL, wait_for
from sandbox import wait_page_settled

ACL = "Command {} not allowed by ACL"

# Runs `invoke` in the page and hands back ["ok", value] or ["error", value].
INVOKE = """
const [cmd, payload, done] = arguments;
window.__TRELLUNE_INTERNALS__.invoke(cmd, payload === null ? undefined : payload)
  .then((value) => done(['ok', value]), (error) => done(['error', String(error)]));
"""

# A POST on the bridge scheme with exactly the given headers; hands back
# [status, body text] or ["failed", message].
RAW_POST = """
const [headers, done] = arguments;
fetch('ipc://localhost/' + encodeURIComponent('plugin:app|version'),
      { method: 'POST', headers, body: '{}' })
  .then(async (response) => done([response.status, await response.text()]),
        (error) => done(['failed', String(error)]));
"""


def invoke(driver, cmd, payload=None):
    return driver.execute_async_script(INVOKE, cmd, payload)


def open_page(driver, url):
    driver.get(url)
    wait_page_settled(driver)


@pytest.mark.parametrize("cmd, expected", [
    ("plugin:app|version", ["ok", "0.1.0"]),
    ("plugin:app|bundle_type", ["ok", "appimage"]),
    ("plugin:window|set_title", ["error", ACL.format("plugin:window|set_title")]),
    ("plugin:tray|new", ["error", "plugin tray not found"]),
    ("greet", ["error", ACL.format("greet")]),
])
def test_hosted_page_invocation_outcome(driver, cmd, expected):
    assert invoke(driver, cmd) == expected


@pytest.mark.parametrize("headers, expected", [
    pytest.param({}, "missing Trellune-Invoke-Key header", id="no-bridge-headers"),
    pytest.param({"Content-Type": "application/json", "Trellune-Callback": "1", "Trellune-Error": "2"},
                 "missing Trellune-Invoke-Key header", id="no-invoke-key"),
    pytest.param({"Content-Type": "application/json", "Trellune-Invoke-Key": "k"},
                 "missing Trellune-Callback header", id="no-callback"),
    pytest.param({"Content-Type": "application/json", "Trellune-Invoke-Key": "k", "Trellune-Callback": "+1"},
                 "missing Trellune-Error header", id="no-error"),
    pytest.param({"Content-Type": "application/json", "Trellune-Invoke-Key": "k", "Trellune-Callback": "4294967296",
                  "Trellune-Error": "2"},
                 "Trellune callback header value must be a numeric string", id="callback-overflow"),
    pytest.param({"Content-Type": "text/plain", "Trellune-Invoke-Key": "k", "Trellune-Callback": "1",
                  "Trellune-Error": "2"},
                 "content type text/plain is not implemented", id="text-body"),
])
def test_malformed_scheme_request_gets_500_with_first_failure(driver, headers, expected):
    assert driver.execute_async_script(RAW_POST, headers) == [500, expected]


WRONG_KEY_PAGE = """<!doctype html><html><body><script>
'use strict';
const headers = { 'Content-Type': 'application/json', 'Trellune-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA',
                  'Trellune-Callback': '1', 'Trellune-Error': '2' };
const answer = fetch('ipc://localhost/' + encodeURIComponent('plugin:app|version'),
                     { method: 'POST', headers, body: '{}' })
  .then((response) => 'answered-' + response.status, () => 'failed');
const silence = new Promise((resolve) => setTimeout(() => resolve('silent'), 2000));
Promise.race([answer, silence]).then((outcome) => fetch('/api/beacon?name=' + outcome));
</script></body></html>"""


def test_wrong_invoke_key_gets_no_answer_and_one_stderr_line(launch_shell, fixture_server):
    fixture_server.route("/", WRONG_KEY_PAGE)
    shell = launch_shell.launch()
    beacon = fixture_server.wait_for("/api/beacon")
    assert beacon.query["name"] == "silent", f"the page's request was {beacon.query['name']}"
    lines = [line for line in shell.stderr().splitlines() if "invoke key" in line]
    assert len(lines) == 1, f"expected one stderr line about the invoke key, got {lines}"
    assert "AAAAAAAAAAAAAAAAAAAA" not in shell.stderr(), "stderr shows the sent key"


def test_blocked_scheme_falls_back_to_posted_messages(driver):
    # The fixture counts blocked scheme requests from the start of the document.
    open_page(driver, HOSTED_URL + "fixtures/csp-no-ipc.html")
    assert invoke(driver, "plugin:app|version") == ["ok", "0.1.0"]
    assert driver.execute_script("return window.__ipcViolations") == 1
    # Later invocations go straight to posted messages: no further scheme attempt.
    assert invoke(driver, "plugin:app|bundle_type") == ["ok", "appimage"]
    assert invoke(driver, "plugin:window|set_title") == ["error", ACL.format("plugin:window|set_title")]
    assert invoke(driver, "plugin:tray|new", {"id": "x"}) == ["error", "plugin tray not found"]
    assert driver.execute_script("return window.__ipcViolations") == 1
    # Posted messages say the scheme is blocked, so a raw-bytes result comes
    # back inline as an array of numbers, never through a reply channel.
    assert driver.execute_async_script(RGBA_KIND) == ["Array", [1, 2, 3, 255]]


# Makes a 1 x 1 image and reads its pixels back; hands back the kind of value
# the page received and its bytes.
RGBA_KIND = """
const done = arguments[0];
const bridge = window.__TRELLUNE_INTERNALS__;
bridge.invoke('plugin:image|new', { rgba: [1, 2, 3, 255], width: 1, height: 1 })
  .then((rid) => bridge.invoke('plugin:image|rgba', { rid }))
  .then((value) => done([Array.isArray(value) ? 'Array' : Object.prototype.toString.call(value).slice(8, -1),
                         Array.from(Array.isArray(value) ? value : new Uint8Array(value))]),
        (error) => done(['error', String(error)]));
"""


def test_raw_bytes_cross_the_scheme_as_an_array_buffer(driver):
    assert driver.execute_async_script(RGBA_KIND) == ["ArrayBuffer", [1, 2, 3, 255]]


IFRAME_BRIDGE = """
const done = arguments[0];
const frame = document.createElement('iframe');
frame.src = '/fixtures/plain.html';
frame.onload = () => done([typeof window.__TRELLUNE_INTERNALS__, typeof frame.contentWindow.__TRELLUNE_INTERNALS__,
                           typeof frame.contentWindow.isTrellune, typeof frame.contentWindow.__TRELLUNE__]);
document.body.appendChild(frame);
"""


def test_iframe_gets_no_bridge(driver):
    assert driver.execute_async_script(IFRAME_BRIDGE) == ["object", "undefined", "undefined", "undefined"]


@pytest.mark.parametrize("url, admitted", [
    pytest.param("https://webapps.example/fixtures/plain.html", False, id="bare-domain"),
    pytest.param("http://trellune.webapps.example/fixtures/plain.html", False, id="plain-http"),
    pytest.param("https://trellune.webapps.example:8443/fixtures/plain.html", False, id="non-default-port"),
    pytest.param("https://evilwebapps.example/fixtures/plain.html", False, id="look-alike-host"),
    pytest.param("https://deep.sub.webapps.example/fixtures/plain.html", True, id="nested-subdomain"),
    pytest.param("https://trellune.webapps.example:443/fixtures/plain.html", True, id="explicit-default-port"),
])
def test_page_address_decides_admission(driver, url, admitted):
    open_page(driver, url)
    expected = ["ok", "0.1.0"] if admitted else ["error", ACL.format("plugin:app|version")]
    assert invoke(driver, "plugin:app|version") == expected


# Posts raw texts on the message handler, as a hostile page could, and
# collects what the shell writes to the page's console in answer: for at
# least 1.5 s and until there is one line per text (30 s at most).
POST_GARBAGE = """
const [texts, done] = arguments;
const seen = [];
const start = Date.now();
console.error = (...args) => seen.push(args.map(String).join(' '));
for (const text of texts) window.webkit.messageHandlers.ipc.postMessage(text);
(function check() {
  const waited = Date.now() - start;
  if ((seen.length < texts.length || waited < 1500) && waited < 30000) setTimeout(check, 20);
  else done(seen);
})();
"""


def test_malformed_posted_messages_get_console_errors_and_the_shell_keeps_answering(driver):
    texts = [
        "not json",
        "[1, 2, 3]",
        '{"cmd": 5, "callback": 1, "error": 2, "payload": {}, "__TRELLUNE_INVOKE_KEY__": "x"}',
        '{"cmd": "plugin:app|version", "callback": -1, "error": 2, "payload": {}, "__TRELLUNE_INVOKE_KEY__": "x"}',
        "[" * 100000 + "]" * 100000,
        "",
        "\u00e9",  # the parser's error quotes the first byte of its UTF-8 form
    ]
    seen = driver.execute_async_script(POST_GARBAGE, texts)
    assert len(seen) == len(texts), seen
    assert all(text for text in seen), seen
    assert invoke(driver, "plugin:app|version") == ["ok", "0.1.0"]


# Sends `count` wrong-key requests that the page never aborts; after at least
# 3 s and once `settled` of them have an outcome (30 s at most), makes a
# normal call and reports how many were answered, how many failed and how
# many are still waiting.
WRONG_KEY_FLOOD = """
const [count, settled, done] = arguments;
const headers = { 'Content-Type': 'application/json', 'Trellune-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA',
                  'Trellune-Callback': '1', 'Trellune-Error': '2' };
const outcomes = { answered: 0, failed: 0 };
for (let i = 0; i < count; i++) {
  fetch('ipc://localhost/' + encodeURIComponent('plugin:app|version'), { method: 'POST', headers, body: '{}' })
    .then(() => outcomes.answered++, () => outcomes.failed++);
}
const start = Date.now();
(function check() {
  const waited = Date.now() - start;
  if ((outcomes.answered + outcomes.failed < settled || waited < 3000) && waited < 30000) return setTimeout(check, 20);
  window.__TRELLUNE_INTERNALS__.invoke('plugin:app|version').then((after) =>
    done(Object.assign(outcomes, { waiting: count - outcomes.answered - outcomes.failed, after })));
})();
"""


def test_unanswered_wrong_key_requests_are_held_up_to_the_cap(driver):
    # The shell holds 16 per web view unanswered; older ones fail as if the
    # network had refused them, so the shell's memory stays bounded.
    assert driver.execute_async_script(WRONG_KEY_FLOOD, 40, 40 - 16) == {
        "answered": 0, "failed": 24, "waiting": 16, "after": "0.1.0"}


# Starts `count` invocations at once and reports how each settled, and how
# many callbacks the page's registry still holds once all have.
IN_FLIGHT = """
const [count, done] = arguments;
const internals = window.__TRELLUNE_INTERNALS__;
const settled = new Array(count).fill(0);
let ok = 0;
Promise.all(Array.from({ length: count }, (_, i) => internals.invoke('plugin:app|version').then(
  (value) => { settled[i]++; if (value === '0.1.0') ok++; }, () => { settled[i]++; })))
  .then(() => setTimeout(() => done({ ok, once: settled.filter((c) => c === 1).length,
                                      registry: internals.callbacks.size }), 500));
"""


@pytest.mark.parametrize("page", [
    pytest.param(HOSTED_URL, id="scheme"),
    pytest.param(HOSTED_URL + "fixtures/csp-no-ipc.html", id="posted-messages"),
])
def test_invocations_in_flight_each_settle_once(driver, page):
    open_page(driver, page)
    driver.set_script_timeout(120)
    count = 10000
    assert driver.execute_async_script(IN_FLIGHT, count) == {"ok": count, "once": count, "registry": 0}


# Sends one body over each transport just past its cap, then a normal call.
OVERSIZED = """
const [cap, done] = arguments;
const internals = window.__TRELLUNE_INTERNALS__;
const headers = { 'Content-Type': 'application/octet-stream', 'Trellune-Invoke-Key': 'k',
                  'Trellune-Callback': '1', 'Trellune-Error': '2' };
(async () => {
  const response = await fetch('ipc://localhost/' + encodeURIComponent('plugin:app|version'),
                               { method: 'POST', headers, body: new Uint8Array(cap + 1) });
  const scheme = [response.status, await response.text()];
  const posted = await new Promise((resolve) => {
    console.error = (...args) => resolve(args.map(String).join(' '));
    window.webkit.messageHandlers.ipc.postMessage('x'.repeat(cap + 1));
  });
  done([scheme, posted, await internals.invoke('plugin:app|version')]);
})().catch((e) => done(String(e)));
"""


def test_oversized_bodies_get_an_error_and_the_shell_keeps_answering(driver):
    driver.set_script_timeout(60)
    scheme, posted, after = driver.execute_async_script(OVERSIZED, 64 << 20)
    assert scheme == [500, "request body too large: the limit is 64 MiB"]
    assert posted == "posted message too large: the limit is 64 Mi characters"
    assert after == "0.1.0"


# Nothing of one document reaches the next. The hosted page makes a window
# menu whose item the user then picks (its accelerator), and the item's
# channel message is due after the page has gone.

MENU_WITH_ITEM = """
const [itemId, done] = arguments;
const internals = window.__TRELLUNE_INTERNALS__;
window.__activations = [];
const handler = '__CHANNEL__:' + internals.transformCallback((payload) => window.__activations.push(payload), false);
internals.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
    { id: itemId, text: 'Secret', accelerator: 'CmdOrCtrl+Shift+K', handler }] } })
  .then(([rid]) => internals.invoke('plugin:menu|set_as_window_menu', { rid, window: null }))
  .then(() => done('ok'), (error) => done(String(error)));
"""

# A page of another origin that hooks what a delivery script would touch and
# records every argument those hooks see.
HOOKING_PAGE = """<!doctype html><html><body><p>another site</p><script>
'use strict';
window.__seen = [];
const record = (what, args) => window.__seen.push(what + ' ' + JSON.stringify(Array.from(args)));
const callbacks = window.__TRELLUNE_INTERNALS__.callbacks;
const realGet = Map.prototype.get;
Map.prototype.get = function (...args) {
  const found = realGet.apply(this, args);
  if (this !== callbacks) return found;
  record('Map.get', args);
  return found !== undefined ? found : (...data) => record('callback', data);
};
const realParse = JSON.parse;
JSON.parse = function (...args) { record('JSON.parse', args); return realParse.apply(this, args); };
for (const name of ['warn', 'log', 'error']) {
  const real = console[name];
  console[name] = (...args) => { record('console.' + name, args); real.apply(console, args); };
}
</script></body></html>"""


def test_a_channel_message_due_after_a_navigation_reaches_no_script_of_the_next_page(driver, fixture_server):
    secret = "secret-item-7f3a"
    assert driver.execute_async_script(MENU_WITH_ITEM, secret) == "ok"
    window = driver.shell.window()
    window.key("ctrl+shift+k")
    assert wait_for(lambda: driver.execute_script("return window.__activations"), "the activation") == [
        {"message": secret, "index": 0}]

    # Another origin that the grant admits, so that it can make a menu.
    fixture_server.route("/hooks.html", HOOKING_PAGE, host="other.webapps.example")
    open_page(driver, "https://other.webapps.example/hooks.html")
    assert driver.execute_async_script(NEXT_PAGE_MENU) == "ok"
    window.key("ctrl+shift+k")
    window.key("ctrl+shift+j")
    # Keys are handled in order: once the next page's own item has been
    # heard, the old item's delivery has run before it.
    wait_for(lambda: driver.execute_script("return window.__mine"), "the next page's own item")
    everything = driver.execute_script("return window.__seen")
    # The page hears nothing of it: the delivery carries the old document's
    # token, and the entry drops it with a warning written through the
    # console it captured. Its hooks see only the page's own callback.
    assert not [s for s in everything if secret in s or not s.startswith("Map.get")], everything


# The next page's own menu item, whose activations it records.
NEXT_PAGE_MENU = """
const done = arguments[0];
const internals = window.__TRELLUNE_INTERNALS__;
window.__mine = [];
const handler = '__CHANNEL__:' + internals.transformCallback((payload) => window.__mine.push(payload), false);
internals.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
    { id: 'mine', text: 'Mine', accelerator: 'CmdOrCtrl+Shift+J', handler }] } })
  .then(([rid]) => internals.invoke('plugin:menu|set_as_window_menu', { rid, window: null }))
  .then(() => done('ok'), (error) => done(String(error)));
"""


# Declines to fetch: registering a callback goes through Map.prototype.set,
# so the shell's fetch script stops there; counts the attempts.
DECLINE_FETCH = """
const callbacks = window.__TRELLUNE_INTERNALS__.callbacks;
const realSet = Map.prototype.set;
window.__fetchAttempts = 0;
Map.prototype.set = function (...args) {
  if (this !== callbacks) return realSet.apply(this, args);
  window.__fetchAttempts += 1;
  throw new Error('declined');
};
"""

# Tries every channel-data id up to `last`; hands back what each fetch got.
FETCH_IDS = """
const [last, done] = arguments;
const internals = window.__TRELLUNE_INTERNALS__;
const tries = [];
for (let id = 0; id <= last; id++) {
  tries.push(internals.invoke('plugin:__TRELLUNE_CHANNEL__|fetch', null,
                              { headers: { 'Trellune-Channel-Id': String(id) } })
    .then((value) => ['ok', String(value).slice(0, 40)], (error) => ['error', String(error)]));
}
Promise.all(tries).then(done);
"""


def test_a_queued_channel_body_goes_with_its_document(driver):
    # An item id this long makes its activation message large enough to wait
    # in the channel-data queue for the page's fetch.
    secret = "queued-secret-" + "x" * 9000
    assert driver.execute_async_script(MENU_WITH_ITEM, secret) == "ok"
    driver.execute_script(DECLINE_FETCH)
    driver.shell.window().key("ctrl+shift+k")
    wait_for(lambda: driver.execute_script("return window.__fetchAttempts"), "the shell's fetch script")

    open_page(driver, HOSTED_URL + "fixtures/plain.html")
    outcomes = driver.execute_async_script(FETCH_IDS, 50)
    assert not [o for o in outcomes if o[0] == "ok"], [o for o in outcomes if o[0] == "ok"]
    assert all(o == ["error", "data not found"] for o in outcomes), outcomes
