"""Camera, microphone, screen and location requests ask the user: a location
request opens a dialog of the window that names the page's origin, the answer
(a key press, as a user would give it) holds for that origin, and the page's
permission queries read it back. X11 only: the dialog is answered with keys."""

from __future__ import annotations

import pytest
from Xlib import X, display as xdisplay, error as xerror

from conftest import HOSTED_URL, wait_for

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
