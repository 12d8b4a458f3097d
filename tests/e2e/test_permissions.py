"""Camera, microphone, screen and location requests ask the user: a location
request opens a dialog of the window that names the page's origin, the answer
(a key press, as a user would give it) holds for that origin, and the page's
permission queries read it back. X11 only: the dialog is answered with keys."""

from __future__ import annotations

import pytest
from Xlib import X, display as xdisplay, error as xerror

from conftest import HOSTED_URL, INPUT_BACKENDS, input_for, wait_for
from test_recovery import listening_page

ORIGIN = HOSTED_URL.rstrip("/")
TITLE = f"Request from {ORIGIN}"

# Starts one location request; its outcome lands in window.__located:
# ["position"] or ["error", code] (1: denied, 2: unavailable, 3: timed out).
LOCATE = """
window.__located = null;
navigator.geolocation.getCurrentPosition(
  () => { window.__located = ['position']; },
  (error) => { window.__located = ['error', error.code]; },
  { timeout: 5000 });
"""
QUERY = """
const done = arguments[arguments.length - 1];
navigator.permissions.query({ name: 'geolocation' }).then((s) => done(s.state), (e) => done(String(e)));
"""


@pytest.fixture
def driver_env(fixture_server) -> dict:
    fixture_server.alias("/", "/fixtures/plain.html")
    return {}


def located(driver, timeout: float = 20.0):
    return wait_for(lambda: driver.execute_script("return window.__located"),
                    "the location request to be settled", timeout)


def dialogs(driver) -> list:
    def is_dialog(window) -> bool:
        try:
            return window.title().startswith("Request from")
        except xerror.XError:
            return False  # closed while we looked
    return [w for w in driver.shell.windows() if is_dialog(w)]


def wait_dialog(driver):
    [dialog] = wait_for(lambda: dialogs(driver), "the permission dialog", 20)
    return dialog


@pytest.mark.parametrize("keys, allowed, state", [
    pytest.param(("alt+a",), True, "granted", id="allow"),
    pytest.param(("Escape",), False, "denied", id="closed-denies"),
    pytest.param(("Return",), False, "denied", id="deny-is-the-default"),
])
def test_a_location_request_asks_once_per_origin(driver, keys, allowed, state):
    window = driver.shell.window()
    window.focus()
    assert driver.execute_async_script(QUERY) == "prompt"

    driver.execute_script(LOCATE)
    dialog = wait_dialog(driver)
    assert dialog.title() == TITLE, "the dialog names the origin that asks"
    assert driver.execute_script("return window.__located") is None, "the page waits for the answer"
    dialog.key(*keys)

    first = located(driver)
    assert (first != ["error", 1]) == allowed, f"the page got {first}"
    wait_for(lambda: not dialogs(driver), "the dialog to close")
    assert driver.execute_async_script(QUERY) == state

    # The same origin asks again: the answer is kept, and no dialog opens
    # (one would hold the request until it was answered).
    window.focus()
    driver.execute_script(LOCATE)
    second = located(driver)
    assert (second != ["error", 1]) == allowed, f"the second request got {second}"
    assert dialogs(driver) == []


def drop_focus(display_name: str):
    """Leaves no window with the keyboard focus, as when the user works in
    another application."""
    d = xdisplay.Display(display_name)
    try:
        d.set_input_focus(X.NONE, X.RevertToNone, X.CurrentTime)
        d.sync()
    finally:
        d.close()


def test_a_request_from_a_window_without_the_focus_waits_for_it(driver, sandbox):
    window = driver.shell.window()
    window.focus()
    drop_focus(sandbox.display)
    driver.execute_script(LOCATE)
    # A script run after the request has come back from the page means the
    # shell has received the request (both travel the web process's one
    # connection, in order).
    assert driver.execute_script("return window.__located") is None
    assert dialogs(driver) == [], "a dialog opened over a window the user is not looking at"

    window.focus()
    dialog = wait_dialog(driver)
    assert dialog.title() == TITLE
    dialog.key("alt+a")
    assert located(driver) != ["error", 1]



def test_a_question_goes_with_the_document_that_asked(driver):
    window = driver.shell.window()
    window.focus()
    driver.execute_script("window.__first = true;" + LOCATE)
    wait_dialog(driver)

    driver.execute_script("location.reload()")
    wait_for(lambda: not dialogs(driver), "the question of the document that went to close")
    wait_for(lambda: driver.execute_script("return document.readyState === 'complete' && !window.__first"),
             "the new document")

    # Nothing was answered for the origin: the new document is asked again.
    window.focus()
    driver.execute_script(LOCATE)
    dialog = wait_dialog(driver)
    dialog.key("alt+a")
    assert located(driver) != ["error", 1]


# A page of the hosted origin that holds a frame of another origin, allowed
# to ask for the location. The frame answers each message with what its own
# permission query says, or with the outcome of its own location request.
FRAMED_PAGE = """<!doctype html><meta charset="utf-8"><title>Framed</title>
<script>addEventListener('message', (event) => { if (event.data === 'ready') window.__frameReady = true; });</script>
<iframe src="https://other.webapps.example/frame.html" allow="geolocation"></iframe>"""
FRAME = """<!doctype html><meta charset="utf-8"><script>
addEventListener('message', (event) => {
  const answer = (value) => parent.postMessage(value, '*');
  if (event.data === 'query') {
    navigator.permissions.query({ name: 'geolocation' }).then((s) => answer(s.state), (e) => answer(String(e)));
  } else {
    navigator.geolocation.getCurrentPosition(() => answer('position'), (e) => answer('error ' + e.code),
                                             { timeout: 5000 });
  }
});
parent.postMessage('ready', '*');
</script>"""
ASK_FRAME = """
const [what, done] = arguments;
addEventListener('message', (event) => done(event.data), { once: true });
document.querySelector('iframe').contentWindow.postMessage(what, '*');
"""


def test_a_frame_reads_and_gets_the_answer_given_to_the_page(driver, fixture_server):
    fixture_server.route("/framed.html", FRAMED_PAGE)
    fixture_server.route("/frame.html", FRAME, host="other.webapps.example")
    driver.execute_script("window.__framed = true; location.href = '/framed.html'")
    wait_for(lambda: driver.execute_script("return !window.__framed && window.__frameReady"), "the framed page")
    window = driver.shell.window()
    window.focus()
    assert driver.execute_async_script(ASK_FRAME, "query") == "prompt"

    driver.execute_script(LOCATE)
    wait_dialog(driver).key("alt+a")
    assert located(driver) != ["error", 1]

    # The frame's request is answered under the page's origin without a
    # question; its query reads the same answer.
    assert driver.execute_async_script(ASK_FRAME, "locate") != "error 1"
    assert dialogs(driver) == []
    assert driver.execute_async_script(ASK_FRAME, "query") == "granted"


# A page whose close listener asks for the location and then never returns:
# the question is open when the shell, past its deadline for the page's
# answer, closes the window.
HANGING_ASKER = listening_page(
    "navigator.geolocation.getCurrentPosition(() => {}, () => {}); beacon('asked'); for (;;) {}",
    "beacon('listening')")


@INPUT_BACKENDS
def test_a_hung_pages_window_closes_with_its_question_open(launch_shell, fixture_server):
    fixture_server.route("/", HANGING_ASKER)
    # A toolkit critical (a dialog destroyed twice) ends the shell at once.
    shell = launch_shell.launch(extra={"G_DEBUG": "fatal-criticals"})
    user = input_for(shell, launch_shell.sandbox)  # once the window is shown
    fixture_server.wait_for("/api/beacon", timeout=20, where=lambda r: r.query.get("name") == "listening")
    if shell.backend == "x11":
        shell.wait_window().focus()
        titles = lambda: [w.title() for w in shell.windows()]  # noqa: E731
    else:
        titles = user.titles
    user.request_close()
    fixture_server.wait_for("/api/beacon", timeout=20, where=lambda r: r.query.get("name") == "asked")
    wait_for(lambda: [t for t in titles() if t.startswith("Request from")], "the question", 20)

    assert shell.wait_exit(20) == 0, shell.stderr()
    assert "CRITICAL" not in shell.stderr()
