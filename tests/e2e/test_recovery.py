"""The window heals itself: a crashed page comes back, a failed start retries,
a hung page never holds the window, and no web process outlives the shell."""

from __future__ import annotations

import json
import os
import signal
import ssl
import subprocess
import threading
import time
from pathlib import Path

import pytest

from conftest import BOTH_BACKENDS, HOSTED_URL, browser_of
from sandbox import HTTPS_PORT, Response, webdriver_session

# The hosted page of these tests: it counts its visits in local storage and
# in a cookie (a login), calls the bridge, optionally listens for close
# requests, and then reports the load.
PAGE = """<!doctype html><meta charset="utf-8"><title>Recovery</title>
<script>
addEventListener('load', async () => {
  const visits = (parseInt(localStorage.getItem('visits'), 10) || 0) + 1;
  localStorage.setItem('visits', String(visits));
  const login = (parseInt((document.cookie.match(/(?:^|; )login=(\\d+)/) || [])[1], 10) || 0) + 1;
  document.cookie = `login=${login}; Max-Age=3600; Path=/; Secure; SameSite=Lax`;
  const T = window.__TRELLUNE__;
  let app;
  try { app = await T.app.getName(); } catch (error) { app = 'error: ' + error; }
  if (LISTEN) {
    await T.window.getCurrentWindow().onCloseRequested(() => fetch('/api/beacon?name=close-requested'));
  }
  const report = new URLSearchParams({ name: 'loaded', visits, login, app });
  fetch('/api/beacon?' + report);
});
</script>"""


def page(listen: bool = False) -> str:
    return PAGE.replace("LISTEN", "true" if listen else "false")


def wait_load(site, count: int, timeout: float = 20.0):
    return site.wait_for("/api/beacon", count=count, timeout=timeout,
                         where=lambda r: r.query.get("name") == "loaded")


def _stat(pid: int) -> list[str] | None:
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    except OSError:
        return None


def alive(pid: int) -> bool:
    fields = _stat(pid)
    return fields is not None and fields[0] not in ("Z", "X")


def web_processes(pid: int) -> list[int]:
    """The web content processes the shell `pid` started."""
    children: dict[int, list[int]] = {}
    for entry in os.scandir("/proc"):
        if entry.name.isdigit() and (fields := _stat(int(entry.name))) is not None:
            children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], list(children.get(pid, []))
    while todo:
        current = todo.pop()
        todo += children.get(current, [])
        try:
            if Path(f"/proc/{current}/comm").read_text().startswith("WebKitWebProces") and alive(current):
                found.append(current)
        except OSError:
            pass
    return found


def signal_web_processes(pid: int, sig: int) -> list[int]:
    deadline = time.monotonic() + 10
    while not (found := web_processes(pid)) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert found, f"the shell (pid {pid}) has no web process"
    for process in found:
        os.kill(process, sig)
    return found


def wait_gone(pids: list[int], timeout: float = 10.0):
    deadline = time.monotonic() + timeout
    while any(alive(p) for p in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    left = [p for p in pids if alive(p)]
    assert not left, f"web processes {left} are left after the shell ended"


@BOTH_BACKENDS
def test_a_killed_web_process_brings_the_page_back_with_its_bridge_login_and_storage(
        launch_shell, fixture_server, backend):
    fixture_server.route("/", page())
    shell = launch_shell.launch()
    first = wait_load(fixture_server, 1)
    assert first.query["app"] == "Trellune", first.query
    signal_web_processes(shell.pid, signal.SIGKILL)
    second = wait_load(fixture_server, 2, timeout=15)
    assert (second.query["visits"], second.query["login"]) == ("2", "2"), \
        f"the reloaded page lost what the first set: {second.query}"
    assert second.query["app"] == "Trellune", f"the bridge of the reloaded page: {second.query}"
    assert shell.alive()


def test_a_page_killed_again_and_again_backs_off_instead_of_spinning(launch_shell, fixture_server):
    fixture_server.route("/", page())
    shell = launch_shell.launch()
    kills = []
    for number in range(1, 5):
        wait_load(fixture_server, number, timeout=30)
        signal_web_processes(shell.pid, signal.SIGKILL)
        kills.append(time.monotonic())
    # The third end within a minute starts the backoff: 2 s, then 4 s. The
    # one window of time this file asserts: no load at all in the 3.5 s after
    # the fourth kill (an immediate reload takes well under that).
    window_end = kills[3] + 3.5
    fifth = wait_load(fixture_server, 5, timeout=30)
    assert fifth.time >= window_end, \
        f"the page was loaded {fifth.time - kills[3]:.2f} s after the fourth kill, within the backoff"
    fourth = wait_load(fixture_server, 4)
    assert fourth.time - kills[2] >= 1.9, \
        f"the page was loaded {fourth.time - kills[2]:.2f} s after the third kill, expected the 2 s backoff"
    assert shell.alive()


def test_the_title_bar_closes_a_window_whose_crashed_page_listened_for_close_requests(
        launch_shell, fixture_server):
    release = threading.Event()
    served = []

    def answer(request):
        served.append(request)
        if len(served) > 1:  # the reload stays in flight until the test ends
            release.wait(30)
        return Response(200, page(listen=True))

    fixture_server.route("/", answer)
    try:
        shell = launch_shell.launch()
        wait_load(fixture_server, 1)
        shell.request_close()
        fixture_server.wait_for("/api/beacon", where=lambda r: r.query.get("name") == "close-requested")
        assert shell.alive(), "the window closed although its page listens"

        signal_web_processes(shell.pid, signal.SIGKILL)
        fixture_server.wait_for("/", count=2)  # the reload has started, nothing has committed
        shell.request_close()
        assert shell.wait_exit(15) == 0
    finally:
        release.set()


def test_a_hung_page_with_a_close_listener_closes_on_the_title_bar(launch_shell, fixture_server):
    fixture_server.route("/", page(listen=True))
    shell = launch_shell.launch()
    window = shell.wait_window()
    wait_load(fixture_server, 1)
    stopped = signal_web_processes(shell.pid, signal.SIGSTOP)
    try:
        shell.request_close()
        # Typing into the page is how the engine (and the user) finds it hung.
        window.focus()
        window.key("a")
        assert shell.wait_exit(20) == 0
        wait_gone(stopped)
    finally:
        for process in stopped:
            if alive(process):
                os.kill(process, signal.SIGCONT)


def test_no_web_process_is_left_after_exit_even_a_stopped_one(launch_shell, fixture_server):
    fixture_server.route("/", page())
    shell = launch_shell.launch()
    wait_load(fixture_server, 1)
    running = web_processes(shell.pid)
    stopped = signal_web_processes(shell.pid, signal.SIGSTOP)
    try:
        shell.request_close()
        assert shell.wait_exit(20) == 0
        wait_gone(running + stopped)
    finally:
        for process in stopped:
            if alive(process):
                os.kill(process, signal.SIGCONT)
