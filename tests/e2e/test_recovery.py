"""The window heals itself: a crashed page comes back, a failed start retries,
a hung page never holds the window, and no web process outlives the shell."""

from __future__ import annotations

import os
import signal
import ssl
import subprocess
import threading
import time
from pathlib import Path

import pytest
from selenium.common.exceptions import InvalidSessionIdException, WebDriverException
from Xlib.error import XError

from conftest import BOTH_BACKENDS, HOSTED_URL, wait_for
from sandbox import HTTPS_PORT, Response, free_port, webdriver_session
from sandbox.sandbox import wait_port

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
    found = wait_for(lambda: web_processes(pid), lambda: f"the shell (pid {pid}) has no web process")
    for process in found:
        os.kill(process, sig)
    return found


def wait_gone(pids: list[int], timeout: float = 10.0):
    wait_for(lambda: not any(alive(p) for p in pids),
             lambda: f"web processes {[p for p in pids if alive(p)]} are left after the shell ended", timeout)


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


@BOTH_BACKENDS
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


# What the shell's page-stopped page shows, and what its document may reach.
READ_STOPPED_PAGE = """const done = arguments[0];
const button = document.getElementById('reload');
const shown = button ? [document.documentElement.lang, document.querySelector('h1').textContent,
                        button.textContent, button.disabled, button.getAttribute('aria-describedby')] : null;
let storage;
try { localStorage.getItem('visits'); storage = 'readable'; } catch (error) { storage = error.name; }
const reach = [location.href, self.origin, document.cookie, storage];
const T = window.__TRELLUNE__;
const getName = () => T ? T.app.getName().then((name) => 'answered: ' + name, (error) => 'refused: ' + error)
                        : Promise.resolve('no bridge');
// Once on the bridge scheme, then as a posted message: a content policy that
// blocks the scheme makes the bridge fall back to posting.
getName().then(async (onScheme) => {
  const policy = document.createElement('meta');
  policy.httpEquiv = 'Content-Security-Policy';
  policy.content = "connect-src 'none'";
  document.head.append(policy);
  done([shown, reach, [onScheme, await getName()]]);
});"""

# Reads a local asset address from the hosted page (test_local_assets.py).
FETCH_TEXT = """const [url, done] = arguments;
fetch(url, { mode: 'cors' }).then(async (response) => done([response.status, await response.text()]),
                                  (error) => done(['failed', String(error)]));"""


def test_a_crash_loop_shows_the_shells_stopped_page_and_its_reload_loads_the_page_at_once(
        launch_shell, fixture_server, sandbox, process_group, logdir):
    """The shell's page shown while a crashing page backs off: no asset of the
    local origin, no origin of its own, no bridge command on either transport,
    and a Reload button that brings the page back at once."""
    shell, port = launch_with_driver_target(launch_shell, fixture_server, sandbox, process_group, logdir)
    hosted = session_on_target(port)
    # The local asset origin holds its two assets only.
    assert hosted.execute_async_script(FETCH_TEXT, "trellune://localhost/page-stopped.html") == \
        [500, "asset not found: page-stopped.html"]
    hosted.quit()

    # Ends 1 and 2 reload at once, then after 2, 4, 8 and 16 s: the last
    # leaves the page-stopped page up long enough to look at.
    kills = []
    for number in range(1, 7):
        wait_load(fixture_server, number, timeout=30)
        signal_web_processes(shell.pid, signal.SIGKILL)
        kills.append(time.monotonic())

    # A session made while the web process ends goes with it: make another.
    sessions = []

    def read_stopped_page():
        try:
            if not sessions:
                sessions.append(session_on_target(port))
            state = sessions[-1].execute_async_script(READ_STOPPED_PAGE)
        except InvalidSessionIdException:
            sessions.clear()
            return None
        except WebDriverException:  # between documents
            return None
        return state if state[0] else None

    shown, reach, calls = wait_for(read_stopped_page, "the window to show the page-stopped page", timeout=12)
    assert shown == ["en", "The page stopped", "Reload", False, "what"]
    assert reach == ["about:blank", "null", "", "SecurityError"], \
        "the page-stopped page should have no origin, hence no cookie and no storage"
    assert all(outcome.startswith("refused: ") or outcome == "no bridge" for outcome in calls), \
        f"the page-stopped page reached a bridge command (scheme, posted): {calls}"

    sessions[-1].find_element("id", "reload").click()
    seventh = wait_load(fixture_server, 7, timeout=30)
    # The backoff would load it 16 s after the sixth end at the earliest.
    assert seventh.time < kills[5] + 16, \
        f"the page came back {seventh.time - kills[5]:.2f} s after the sixth end, not at the Reload button's click"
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


# A page whose close listener and what follows it are filled in. Its
# beacons are synchronous: each reaches the server before the next statement
# runs, so a beacon just before a loop says that the page loops now.
LISTENING_PAGE = """<!doctype html><meta charset="utf-8"><title>Listening</title>
<script>
function beacon(name) {
  const request = new XMLHttpRequest();
  request.open('GET', '/api/beacon?name=' + encodeURIComponent(name), false);
  request.send();
}
addEventListener('load', async () => {
  await window.__TRELLUNE__.window.getCurrentWindow().onCloseRequested(() => { LISTENER });
  AFTER
});
</script>"""

# The shell's deadline for a page's answer (recovery/hang_probe.hpp).
PROBE_DEADLINE = 5.0


def listening_page(listener: str, after: str) -> str:
    return LISTENING_PAGE.replace("LISTENER", listener).replace("AFTER", after)


@pytest.mark.parametrize("loops, requests", [
    pytest.param("after listening", "once", id="loops-after-listening"),
    pytest.param("in its listener", "once", id="loops-in-its-listener"),
    # A request while the page is being asked does not start the wait over.
    pytest.param("in its listener", "every second", id="closed-again-and-again"),
])
def test_a_looping_page_with_a_close_listener_closes_from_the_title_bar_alone(
        launch_shell, fixture_server, loops, requests):
    if loops == "after listening":
        fixture_server.route("/", listening_page("beacon('close-requested')", "beacon('looping'); for (;;) {}"))
    else:
        fixture_server.route("/", listening_page("beacon('looping'); for (;;) {}", "beacon('listening')"))
    shell = launch_shell.launch()
    shell.wait_window()
    fixture_server.wait_for("/api/beacon", timeout=20,
                            where=lambda r: r.query.get("name") == ("looping" if loops == "after listening"
                                                                     else "listening"))
    # The user only clicks the title bar's close button: no key, no pointer.
    deadline = time.monotonic() + 15
    shell.request_close()
    while shell.alive() and time.monotonic() < deadline:
        try:
            shell.proc.wait(1)
        except subprocess.TimeoutExpired:
            if requests == "every second":
                try:
                    shell.request_close()
                except XError:  # the window went meanwhile
                    pass
    assert not shell.alive(), f"the window of a looping page is open 15 s after it was closed; " \
                              f"stderr:\n{shell.stderr()}"
    assert shell.proc.returncode == 0


def test_a_healthy_page_with_a_close_listener_keeps_its_window(launch_shell, fixture_server):
    # Each request arms a beacon that comes once the shell's deadline for
    # that request has passed.
    later = int((PROBE_DEADLINE + 2) * 1000)
    fixture_server.route("/", listening_page(
        f"beacon('close-requested'); setTimeout(() => beacon('later'), {later})", "beacon('listening')"))
    shell = launch_shell.launch()
    shell.wait_window()
    fixture_server.wait_for("/api/beacon", timeout=20, where=lambda r: r.query.get("name") == "listening")
    for count in (1, 2, 3):
        shell.request_close()
        fixture_server.wait_for("/api/beacon", count=count, where=lambda r: r.query.get("name") == "close-requested")
    fixture_server.wait_for("/api/beacon", count=3, timeout=20, where=lambda r: r.query.get("name") == "later")
    assert shell.alive(), f"the window of a page that answers closed; stderr:\n{shell.stderr()}"


def test_a_close_listener_that_asks_the_user_keeps_the_window_while_it_asks(launch_shell, fixture_server):
    fixture_server.route("/", listening_page(
        "beacon('asking'); const answer = confirm('Close?'); beacon('answered ' + answer); for (;;) {}",
        "beacon('listening')"))
    shell = launch_shell.launch()
    window = shell.wait_window()
    fixture_server.wait_for("/api/beacon", timeout=20, where=lambda r: r.query.get("name") == "listening")
    shell.request_close()
    fixture_server.wait_for("/api/beacon", where=lambda r: r.query.get("name") == "asking")
    # The page waits for the user, well past the deadline for its answer.
    with pytest.raises(subprocess.TimeoutExpired):
        shell.proc.wait(PROBE_DEADLINE + 3)
    shell.request_close()
    window.key("Return")
    fixture_server.wait_for("/api/beacon", where=lambda r: r.query.get("name") == "answered true")
    # Then it loops without having answered the shell: the window closes.
    assert shell.wait_exit(15) == 0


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


def launch_with_driver_target(launch_shell, fixture_server, sandbox, process_group, logdir):
    """The shell on the test page with its inspector open to a WebKitWebDriver
    of its own, so that sessions can come and go while the shell runs: the
    shell and the driver's port, once its page has loaded."""
    fixture_server.route("/", page())
    inspector = free_port()
    shell = launch_shell.launch(automation=True, extra={"WEBKIT_INSPECTOR_SERVER": f"127.0.0.1:{inspector}"})
    wait_load(fixture_server, 1)
    port = free_port()
    with open(logdir / "webdriver-target.log", "wb") as log:
        process_group.spawn(["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{inspector}"],
                            env=sandbox.env(home=sandbox.new_home()), stdout=log, stderr=log)
    wait_port(port)
    return shell, port


def session_on_target(port: int):
    """A WebDriver session on a shell that is already running (WebKitWebDriver --target)."""
    from selenium import webdriver
    from selenium.webdriver.common.options import ArgOptions

    class _Options(ArgOptions):
        @property
        def default_capabilities(self):
            return {}

    return webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=_Options())


@BOTH_BACKENDS
def test_a_new_webdriver_session_after_recovery_drives_the_reloaded_page(
        launch_shell, fixture_server, sandbox, process_group, logdir):
    shell, port = launch_with_driver_target(launch_shell, fixture_server, sandbox, process_group, logdir)
    first = session_on_target(port)
    assert first.execute_script("return localStorage.getItem('visits')") == "1"

    signal_web_processes(shell.pid, signal.SIGKILL)
    wait_load(fixture_server, 2, timeout=15)
    # The engine ends the session of a web process that died; a new one
    # drives the page that came back.
    with pytest.raises(InvalidSessionIdException):
        first.execute_script("return 1")
    second = session_on_target(port)
    assert second.execute_script("return [location.href, window.isTrellune, localStorage.getItem('visits')]") == \
        [HOSTED_URL, True, "2"]
    assert second.execute_async_script(
        "window.__TRELLUNE__.app.getName().then(arguments[0], (e) => arguments[0]('error: ' + e))") == "Trellune"
    second.quit()


# What the page shows, read through WebDriver without acting on it.
PAGE_STATE = """return [performance.timeOrigin, location.href, window.isTrellune === true,
                        document.body ? document.body.innerText.slice(0, 200) : '']"""


def wait_error_pages(session, count: int, timeout: float = 60.0, reconnect=None) -> float:
    """Waits until the engine's error page has been shown `count` times (each
    attempt is a new document); returns when the last one was seen.

    With `reconnect` (a new session on the same running shell), a session that
    the engine's automation ended is replaced and the count goes on."""
    seen: dict[float, float] = {}
    deadline = time.monotonic() + timeout
    state = None
    while time.monotonic() < deadline:
        try:
            state = session.execute_script(PAGE_STATE)
        except InvalidSessionIdException as error:
            if reconnect is None:
                raise
            state = repr(error)
            session = reconnect()
        except Exception as error:  # between documents
            state = repr(error)
        if isinstance(state, list) and "Could not connect" in state[3]:
            seen.setdefault(state[0], time.monotonic())
            if len(seen) >= count:
                return seen[state[0]]
        time.sleep(0.1)
    raise AssertionError(f"expected the engine's error page {count} times, saw {len(seen)} (last: {state})")


@BOTH_BACKENDS
def test_a_start_with_the_hosted_server_down_ends_on_the_page_once_it_is_up(
        sandbox, start_webdriver, shell_binary, fixture_server):
    fixture_server.route("/", page())
    with sandbox.https_offline():
        _, port = start_webdriver(automation=True)
        session = webdriver_session(port, shell_binary)
        wait_error_pages(session, 1)
    # The server is back; the shell is asked nothing.
    wait_load(fixture_server, 1, timeout=40)
    assert session.execute_script(PAGE_STATE)[1:3] == [HOSTED_URL, True]
    session.quit()


@pytest.fixture
def no_default_route():
    """The sandbox's network has no default route, so the network monitor
    reports no network; `up()` adds one. Removed again at the end."""
    class Route:
        def up(self):
            subprocess.run(["ip", "route", "add", "default", "via", "192.0.2.2", "dev", "v0"], check=True)

    subprocess.run(["ip", "route", "del", "default"], capture_output=True)
    yield Route()
    subprocess.run(["ip", "route", "del", "default"], capture_output=True)


@BOTH_BACKENDS
def test_the_network_coming_back_retries_the_failed_load_at_once(
        launch_shell, sandbox, process_group, logdir, fixture_server, no_default_route):
    fixture_server.route("/", page())
    # The kernel's routes of the sandbox are what the monitor watches.
    with sandbox.https_offline():
        # The shell runs by itself and a driver attaches to it, so that the
        # watching session can be replaced without ending the shell: a script
        # sent while the first load fails can end a session (the engine's
        # automation), which is not what this test is about.
        inspector = free_port()
        launch_shell.launch(automation=True, extra={"WEBKIT_INSPECTOR_SERVER": f"127.0.0.1:{inspector}",
                                                    "GIO_USE_NETWORK_MONITOR": "netlink"})
        port = free_port()
        with open(logdir / "webdriver-target.log", "wb") as log:
            process_group.spawn(["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{inspector}"],
                                env=sandbox.env(home=sandbox.new_home()), stdout=log, stderr=log)
        wait_port(port)
        sessions = [session_on_target(port)]

        def reconnect():
            sessions.append(session_on_target(port))
            return sessions[-1]

        # The start and the retries after 5 and 10 s fail; the next would come 20 s later.
        third = wait_error_pages(sessions[0], 3, reconnect=reconnect)
    no_default_route.up()
    up = time.monotonic()
    loaded = wait_load(fixture_server, 1, timeout=40)
    assert loaded.time - up < 10, \
        f"the page loaded {loaded.time - up:.1f} s after the network came back " \
        f"({loaded.time - third:.1f} s after the last failure): it waited for the backoff"
    sessions[-1].quit()


@BOTH_BACKENDS
def test_a_tls_failure_is_not_retried(launch_shell, fixture_server, sandbox, tmp_path):
    key, crt = tmp_path / "key.pem", tmp_path / "crt.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", str(key), "-out", str(crt), "-days", "1",
                    "-subj", "/CN=trellune.webapps.example",
                    "-addext", "subjectAltName=DNS:trellune.webapps.example"], check=True, capture_output=True)
    untrusted = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    untrusted.load_cert_chain(str(crt), str(key))
    hellos: list[float] = []
    untrusted.sni_callback = lambda _socket, _name, _context: hellos.append(time.monotonic())
    sandbox.site.restart(HTTPS_PORT, untrusted)
    try:
        shell = launch_shell.launch()
        deadline = time.monotonic() + 20
        while not hellos and time.monotonic() < deadline:
            time.sleep(0.05)
        assert hellos, "the shell never tried the hosted address"
        # A window of time, beyond the first retry step of a network failure (5 s).
        time.sleep(8)
        late = [t - hellos[0] for t in hellos if t - hellos[0] > 2]
        assert not late, f"the shell tried the untrusted server again after {late} s"
        assert shell.alive()
    finally:
        sandbox.site.restart(HTTPS_PORT, sandbox.tls)
