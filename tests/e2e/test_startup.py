"""How the shell starts and ends: exit statuses and start-up failure reports."""

from __future__ import annotations

import re
import time

import pytest

from conftest import BOTH_BACKENDS, browser_of
from sandbox import wait_hosted_page, webdriver_session


def test_close_request_ends_the_process_with_status_0(shell):
    shell.request_close()
    assert shell.wait_exit(15) == 0, shell.stderr()


@BOTH_BACKENDS
def test_closing_the_driven_window_ends_the_process_with_status_0(start_webdriver, shell_binary, tmp_path):
    # WebKitWebDriver starts the browser itself and keeps its exit status; a
    # wrapper between them writes it down.
    status = tmp_path / "status"
    wrapper = tmp_path / "shell-recording-its-status"
    wrapper.write_text(f'#!/bin/sh\n"{shell_binary}" "$@"\necho $? > "{status}"\n')
    wrapper.chmod(0o755)
    _, port = start_webdriver(automation=True)
    session = webdriver_session(port, wrapper)
    try:
        wait_hosted_page(session)
        assert session.execute_script("return [innerWidth, innerHeight]") == [1360, 860]
        session.close()
        deadline = time.monotonic() + 15
        while not (status.exists() and status.read_text().strip()) and time.monotonic() < deadline:
            time.sleep(0.1)
        assert status.exists(), "the shell still runs after its only window closed"
        assert status.read_text().strip() == "0"
    finally:
        try:
            session.quit()
        except Exception:  # the browser is gone; the test's group ends the driver
            pass


@BOTH_BACKENDS
def test_without_a_display_the_shell_exits_101_with_the_gtk_report(launch_shell):
    started = launch_shell.launch(display=None)
    assert started.wait_exit(15) == 101
    stderr = started.stderr()
    assert "trellune: fatal error in thread 'main': Failed to initialize gtk backend!: " in stderr, stderr
    assert stderr.count("trellune: fatal error in thread") == 1, stderr


def test_under_wayland_the_application_id_is_the_identifier(launch_shell, fixture_server):
    # The compositor matches the window to fr.trellune.desktop.desktop by this
    # id; the client's own protocol log shows what it asked for.
    started = launch_shell.launch(backend="wayland", extra={"WAYLAND_DEBUG": "client"})
    fixture_server.wait_for("/api/session", timeout=20)
    app_ids = re.findall(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', started.stderr())
    assert app_ids and set(app_ids) == {"fr.trellune.desktop"}, app_ids


def test_a_second_start_opens_an_independent_window(launch_shell):
    first = launch_shell.launch()
    first.wait_window()
    second = launch_shell.launch()
    second.wait_window()
    assert first.alive() and second.alive(), "the second start should not end either process"
    second.request_close()
    assert second.wait_exit(15) == 0
    assert first.alive(), "closing the second window ended the first process"
    assert len(first.windows()) == 1


# The probe is the real start-up sequence built with one failing input.
FAILURES = [
    pytest.param("context", ["fatal error in thread 'context-creator'",
                             "built-in context failed while it was being created"],
                 id="context-builder-fails"),
    pytest.param("module", ["Erreur au lancement de Trellune: ", "probe-module",
                            "set-up refused by the probe"], id="module-setup-fails"),
    pytest.param("window", ["Failed to setup app: invalid icon"], id="window-creation-fails"),
    # The context is built on its own named thread with an 8 MiB stack.
    pytest.param("context-thread", ["context thread: name=context-creator stack=8388608",
                                    "fatal error in thread 'context-creator'",
                                    "built-in context failed while it was being created"],
                 id="context-thread-has-8mib-stack"),
]


@pytest.mark.parametrize("kind, expected", FAILURES)
def test_startup_failure_exits_101_with_its_report(launch_shell, shell_binary, kind, expected):
    probe = shell_binary.parent / "startup_failure_probe"
    assert probe.exists(), f"{probe} is not built"
    started = launch_shell.launch(binary=probe, args=[kind])
    status = started.wait_exit(20)
    stderr = started.stderr()
    assert status == 101, f"exit status {status}, stderr:\n{stderr}"
    positions = [stderr.find(text) for text in expected]
    assert -1 not in positions, f"expected {expected} in stderr:\n{stderr}"
    assert positions == sorted(positions), f"expected the texts in this order: {expected}"
    assert stderr.count("trellune: fatal error in thread") == 1, f"one report, once:\n{stderr}"
    assert started.windows() == [], "a failed start-up showed a window"


@pytest.mark.parametrize("switch", [None, "True"], ids=["unset", "True"])
def test_webdriver_session_is_refused_without_the_switch(start_webdriver, shell_binary,
                                                         fixture_server, switch):
    """Only the exact text "true" lets WebDriver take control of the web view."""
    process, port = start_webdriver(automation=False, extra={} if switch is None else
                                    {"TRELLUNE_WEBVIEW_AUTOMATION": switch})
    with pytest.raises(Exception) as refused:
        session = webdriver_session(port, shell_binary, request_timeout=10)
        session.quit()
    assert not isinstance(refused.value, AssertionError)
    # The shell itself started normally and loaded its page; only control was refused.
    fixture_server.wait_for("/api/session", timeout=20)
    assert browser_of(process.pid)
