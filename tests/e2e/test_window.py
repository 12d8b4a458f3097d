"""The main window as the desktop and the hosted page see it."""

from __future__ import annotations

import os
import time

import pytest
from selenium.common.exceptions import WebDriverException

from conftest import BOTH_BACKENDS, HOSTED_URL, browser_of
from sandbox import ProcessGroup, ShellLauncher, webdriver_session

EXPECTED_INNER = (1360, 860)
EXPECTED_MINIMUM = (960, 600)


@pytest.fixture(scope="module")
def window(sandbox, shell_binary):
    """One directly started shell shared by the read-only checks of this module."""
    with ProcessGroup() as group:
        launcher = ShellLauncher(sandbox, group, shell_binary, sandbox.workdir / "logs" / "window",
                                 sandbox.new_home("data"))
        started = launcher.launch()
        yield started.wait_window()


def test_window_title_is_trellune(window):
    assert window.title() == "Trellune"
    assert '"Trellune"' in window.xprop("_NET_WM_NAME")


def test_window_class_is_the_identifier_that_the_desktop_entry_names(window):
    # Both halves of WM_CLASS, so a dock matches the window to
    # fr.trellune.desktop.desktop (StartupWMClass) whichever half it reads.
    assert window.xprop("WM_CLASS").split("=", 1)[1].strip() == \
        '"fr.trellune.desktop", "fr.trellune.desktop"'


def test_window_inner_size_is_1360_by_860(window):
    geometry = window.xwininfo()
    assert (geometry.width, geometry.height) == EXPECTED_INNER


def test_window_minimum_size_hint_is_960_by_600(window):
    assert window.min_size() == EXPECTED_MINIMUM


def test_window_icon_is_the_32px_dark_navy_mark(window):
    icons = window.icons()
    assert [(w, h) for w, h, _ in icons] == [(32, 32)], "expected exactly one 32 x 32 icon"
    pixels = icons[0][2]
    assert len(pixels) == 32 * 32
    argb = pixels[0]
    alpha, red, green, blue = argb >> 24, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF
    assert alpha == 0xFF, f"top-left pixel should be opaque, alpha is {alpha:#x}"
    assert max(red, green, blue) < 0x30 and blue >= red and blue >= green, \
        f"top-left pixel should be dark navy, is #{red:02x}{green:02x}{blue:02x}"
    assert all(p >> 24 == 0xFF for p in pixels), "every icon pixel should be opaque"


@BOTH_BACKENDS
def test_hosted_page_sees_inner_size_1360_by_860(driver):
    assert driver.current_url == HOSTED_URL
    assert driver.execute_script("return [innerWidth, innerHeight]") == list(EXPECTED_INNER)


def test_document_title_change_leaves_window_title(driver):
    window = driver.shell.window()
    driver.execute_script("document.title = 'Renamed by the page'")
    # The engine reports the new title ahead of the next script's answer, on
    # the same channel: once that has answered, the shell has had the report.
    assert driver.execute_script("return document.title") == "Renamed by the page"
    assert driver.execute_async_script("""
        const done = arguments[0];
        window.__TRELLUNE_INTERNALS__.invoke('plugin:window|title').then(done, (error) => done(String(error)));
    """) == "Trellune"
    assert window.title() == "Trellune"


@pytest.mark.parametrize("open_it", [
    pytest.param("""const link = document.createElement('a');
                    link.href = '/fixtures/plain.html?via=link'; link.target = '_blank';
                    link.textContent = 'elsewhere'; link.id = 'blank-link';
                    document.body.prepend(link);""", id="link-target-blank"),
    pytest.param("window.__opened = window.open('/fixtures/plain.html?via=open');",
                 id="window-open"),
])
def test_new_window_request_opens_nothing(driver, fixture_server, open_it):
    driver.execute_script(open_it)
    links = driver.find_elements("id", "blank-link")
    if links:
        links[0].click()
    time.sleep(1.0)
    assert len(driver.shell.windows()) == 1, "a second window appeared"
    assert driver.window_handles == [driver.current_window_handle]
    assert driver.current_url == HOSTED_URL, "the main window left its page"
    assert fixture_server.requests("/fixtures/plain.html") == [], "the new page was loaded"


def test_control_plus_minus_zero_do_not_zoom(driver):
    before = driver.execute_script(
        """window.__keys = [];
           addEventListener('keydown', (e) => {
             if (e.ctrlKey && !['Control', 'Shift'].includes(e.key)) __keys.push(e.key);
           }, true);
           return [devicePixelRatio, innerWidth, innerHeight,
                   document.documentElement.getBoundingClientRect().width];""")
    driver.shell.window().key("ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0")
    deadline = time.monotonic() + 5
    keys = []
    while time.monotonic() < deadline and len(keys) < 4:
        keys = driver.execute_script("return window.__keys")
        time.sleep(0.1)
    assert len(keys) == 4, f"the key presses did not reach the page: {keys}"
    after = driver.execute_script(
        """return [devicePixelRatio, innerWidth, innerHeight,
                   document.documentElement.getBoundingClientRect().width];""")
    assert after == before, f"the page zoomed: {before} -> {after}"


def test_unreachable_hosted_address_shows_engine_error_page(sandbox, shell_binary,
                                                            start_webdriver):
    with sandbox.https_offline():
        process, port = start_webdriver(automation=True)
        session = webdriver_session(port, shell_binary)
        shell_pid = browser_of(process.pid)
        text = _wait_for_error_page(session)
        assert "trellune.webapps.example" in text, f"expected the engine's error page, got {text!r}"
        assert session.find_elements("css selector", ".board") == [], "the hosted page loaded"
        # A round trip through the shell after the failure: whatever the
        # failure set off in the shell has run by its answer.
        assert session.execute_script("return 1 + 1") == 2, "the shell stopped answering"
        assert os.path.exists(f"/proc/{shell_pid}") and \
            "Z" not in open(f"/proc/{shell_pid}/stat").read().rsplit(")", 1)[1].split()[0], \
            "the shell ended"


def _wait_for_error_page(session, timeout: float = 20.0) -> str:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            text = session.execute_script(
                "return document.readyState === 'complete' && document.body "
                "? document.body.innerText : ''")
            if text:
                return text
        except WebDriverException:
            pass  # between documents
        time.sleep(0.2)
    return ""
