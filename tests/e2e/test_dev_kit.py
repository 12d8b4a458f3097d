"""The developer kit (tools/dev.sh) as a web developer of the hosted application uses it.

The kit runs as a program of its own, started from the test process, and
makes its own namespaces inside the test sandbox; what the test process
sees is, for the kit, the developer's machine: its loopback (where the
WebDriver client and the dev server are), its display (the sandbox's Xvfb)
and its session bus. The WebDriver client is plain selenium, naming no
browser.
"""

from __future__ import annotations

import base64
import hashlib
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.common.exceptions import NoSuchFrameException

from conftest import HOSTED_URL, ROOT, wait_for
from sandbox import descendants, free_port, wait_page_settled

DEV_SH = ROOT / "tools" / "dev.sh"
APP = Path(__file__).resolve().parent / "dev_kit" / "app"
NOTIFY_SERVICE = Path(__file__).resolve().parent / "notification_service.py"
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def running(pids) -> set[int]:
    alive = set()
    for pid in pids:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state not in ("Z", "X"):
            alive.add(pid)
    return alive


class Kit:
    """One run of tools/dev.sh: its output lines, and the processes it started."""

    def __init__(self, group, args: list[str], env: dict, logdir: Path, prefix: list[str] = ()):
        self.err_path = logdir / f"kit-{time.monotonic_ns()}.err"
        self._err = open(self.err_path, "wb")
        self.proc = group.spawn([*prefix, str(DEV_SH), *args], env=env, stdout=subprocess.PIPE,
                                stderr=self._err, text=True)
        self.lines: list[str] = []
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def stderr(self) -> str:
        self._err.flush()
        return self.err_path.read_text(errors="replace")

    def wait_line(self, text: str, timeout: float = 90.0) -> str:
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = [line for line in self.lines if text in line]
                if found:
                    return found[0]
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and self.proc.stdout.closed):
                    raise AssertionError(f"no line with {text!r}; output {self.lines}, "
                                         f"status {self.proc.poll()}, stderr:\n{self.stderr()[-3000:]}")
                self._changed.wait(min(left, 0.5))

    def tree(self) -> set[int]:
        return set(descendants(self.proc.pid))

    def stop(self, sig=signal.SIGINT, timeout: float = 60.0) -> int:
        if self.proc.poll() is None:
            os.kill(self.proc.pid, sig)
        return self.proc.wait(timeout)

    def scratch(self) -> Path:
        """The kit's scratch folder, named in the command line of its inside."""
        for pid in running(self.tree()):
            args = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            if b"--inside" in args:
                return Path(args[args.index(b"--inside") + 1].decode()).parent
        raise AssertionError("the kit runs no inside")


@pytest.fixture
def kit_env(sandbox, tmp_path) -> dict:
    """The developer's environment: their display is the sandbox's X server."""
    home = tmp_path / "home"
    home.mkdir()
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home), "LANG": "C.UTF-8",
            "DISPLAY": sandbox.display, "XDG_RUNTIME_DIR": str(tmp_path / "no-runtime")}


@pytest.fixture
def start_kit(logdir, kit_env, process_group):
    """Starts the kit; at the end each kit still running gets Ctrl+C, and
    everything it started must have ended."""
    kits: list[Kit] = []

    def start(*args: str, env: dict | None = None, prefix: list[str] = ()) -> Kit:
        kit = Kit(process_group, list(args), env or kit_env, logdir, prefix)
        kits.append(kit)
        return kit

    yield start
    left = {}
    for kit in kits:
        if kit.proc.poll() is None:
            tree = kit.tree()
            left[kit.stop()] = kit.stderr()
            wait_for(lambda: not running(tree), lambda: f"left running: {running(tree)}", timeout=30)
    assert set(left) <= {0}, left


def app_copy(base: Path) -> Path:
    target = base / "app"
    shutil.copytree(APP, target)
    return target


def remote(port: int):
    """The developer's own WebDriver client: no browser named."""
    driver = webdriver.Remote(f"http://127.0.0.1:{port}")
    driver.set_script_timeout(60)
    return driver


def page_report(driver, timeout: float = 60.0):
    """What app.js got from the bridge, once the page has it."""
    wait_page_settled(driver, HOSTED_URL, timeout)  # a new session's page may still be on its way
    wait_for(lambda: driver.execute_script("return !!window.appReport"), "the fixture page", timeout)
    return driver.execute_async_script(
        "window.appReport.then(arguments[0], (error) => arguments[0]('error: ' + error))")


FETCH = """const done = arguments[arguments.length - 1];
fetch(arguments[0]).then(async (r) => done({status: r.status, type: r.headers.get('content-type'),
  cache: r.headers.get('cache-control'), rule: r.headers.get('x-fixture-rule'), body: await r.text()}),
  (error) => done('error: ' + error));"""


def test_serve_reads_the_bridge_through_webdriver(start_kit, tmp_path):
    port = free_port()
    kit = start_kit("serve", str(APP), "--webdriver", str(port))
    assert kit.wait_line("webdriver ") == f"tools/dev.sh: webdriver http://127.0.0.1:{port}"
    kit.wait_line(": ready")
    assert kit.lines[0] == f"tools/dev.sh: serving {APP} at {HOSTED_URL}"
    driver = remote(port)
    try:
        assert driver.current_url == HOSTED_URL
        report = page_report(driver)
        assert report["name"] == "Trellune" and report["size"]["width"] > 0, report
        # Content types, the folder's headers file, and never a cached answer.
        script = driver.execute_async_script(FETCH, "/app.js")
        assert (script["status"], script["type"], script["cache"], script["rule"]) == \
            (200, "text/javascript; charset=utf-8", "no-store", "scripts"), script
        assert "appReport" in script["body"]
        sheet = driver.execute_async_script(FETCH, "/style.css")
        assert (sheet["type"], sheet["cache"]) == ("text/css; charset=utf-8", "no-store"), sheet
        missing = driver.execute_async_script(FETCH, "/_headers.json")
        assert missing["status"] == 404, missing
        # Without --live, the page carries nothing of the kit.
        assert "trellune-dev" not in driver.execute_async_script(FETCH, "/")["body"]
    finally:
        driver.quit()


def test_live_reloads_the_page_when_a_file_changes(start_kit, tmp_path):
    app, port = app_copy(tmp_path), free_port()
    kit = start_kit("serve", str(app), "--live", "--webdriver", str(port))
    kit.wait_line(": ready")
    driver = remote(port)
    try:
        page_report(driver)
        assert driver.find_element("id", "version").text == "Field notes, build 1"
        first = driver.execute_script("return performance.timeOrigin")
        index = app / "index.html"
        index.write_text(index.read_text().replace("build 1", "build 2"))
        wait_for(lambda: driver.execute_script(
            "const v = document.getElementById('version'); return v && v.textContent") == "Field notes, build 2",
            "the page to load again with the changed file", timeout=30)
        assert driver.execute_script("return performance.timeOrigin") != first
        # A change of a file the page only loads (not the HTML) reloads it too.
        second = driver.execute_script("return performance.timeOrigin")
        (app / "style.css").write_text((app / "style.css").read_text() + "\nh1 { color: #7d3f3f; }\n")
        wait_for(lambda: driver.execute_script("return performance.timeOrigin") != second,
                 "a reload after the style sheet changed", timeout=30)
    finally:
        driver.quit()


class DevServer:
    """The developer's dev server on the machine's loopback: a page, and a
    WebSocket echo on the page's own origin (as a hot-reload channel is)."""

    PAGE = b"""<!doctype html><html><head><title>dev server</title></head><body><script>
window.echo = new Promise((resolve, reject) => {
  const socket = new WebSocket(`wss://${location.host}/echo`);
  socket.onopen = () => socket.send('ping from ' + location.origin);
  socket.onmessage = (event) => resolve(event.data);
  socket.onerror = () => reject(new Error('websocket failed'));
});
</script></body></html>"""

    def __init__(self, port: int, tls: ssl.SSLContext | None = None):
        server = self
        self.hosts: list[str] = []

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                server.hosts.append(self.headers.get("Host", ""))
                if self.path == "/echo" and self.headers.get("Upgrade", "").lower() == "websocket":
                    return self._echo()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(DevServer.PAGE)))
                self.end_headers()
                self.wfile.write(DevServer.PAGE)

            def _echo(self):
                key = self.headers["Sec-WebSocket-Key"].encode()
                accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
                self.send_response(101)
                self.send_header("Upgrade", "websocket")
                self.send_header("Connection", "Upgrade")
                self.send_header("Sec-WebSocket-Accept", accept.decode())
                self.end_headers()
                self.wfile.flush()
                head = self.rfile.read(2)
                length = head[1] & 0x7F
                if length == 126:
                    length = int.from_bytes(self.rfile.read(2), "big")
                mask = self.rfile.read(4)
                text = bytes(b ^ mask[i % 4] for i, b in enumerate(self.rfile.read(length)))
                reply = b"echo: " + text
                self.wfile.write(bytes([0x81, len(reply)]) + reply)
                self.wfile.flush()
                self.close_connection = True

        self.server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        if tls:
            self.server.socket = tls.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def self_signed(folder: Path) -> ssl.SSLContext:
    """A dev server's own certificate, which nothing trusts (as a dev server's usually is)."""
    key, crt = folder / "dev.key", folder / "dev.crt"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", str(key), "-out", str(crt), "-days", "1", "-subj", "/CN=localhost"],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(crt), str(key))
    return context


@pytest.fixture
def dev_servers():
    servers: list[DevServer] = []

    def start(port: int, tls: ssl.SSLContext | None = None) -> DevServer:
        servers.append(DevServer(port, tls))
        return servers[-1]

    yield start
    for server in servers:
        server.close()


def echo(driver):
    return driver.execute_async_script(
        "window.echo.then(arguments[0], (error) => arguments[0]('error: ' + error))")


@pytest.mark.parametrize("scheme", ["http", "https"])
def test_proxy_forwards_pages_and_websockets_on_the_hosted_origin(start_kit, dev_servers, tmp_path, scheme):
    dev_port, port = free_port(), free_port()
    server = dev_servers(dev_port, self_signed(tmp_path) if scheme == "https" else None)
    url = f"{scheme}://localhost:{dev_port}"
    kit = start_kit("proxy", url, "--webdriver", str(port))
    kit.wait_line(": ready")
    assert kit.lines[0] == f"tools/dev.sh: forwarding {HOSTED_URL} to {url}"
    driver = remote(port)
    try:
        wait_for(lambda: driver.execute_script("return !!window.echo"), "the dev server's page", 60)
        assert driver.current_url == HOSTED_URL
        assert echo(driver) == "echo: ping from https://trellune.webapps.example"
        # The page keeps the hosted origin, so the bridge admits it.
        assert driver.execute_async_script(
            "window.__TRELLUNE__.app.getName().then(arguments[0], (e) => arguments[0]('error: ' + e))") \
            == "Trellune"
        assert set(server.hosts) == {"trellune.webapps.example"}, server.hosts
    finally:
        driver.quit()


def across_loads(probe):
    """`probe`, giving None when its command crossed a change of document:
    the engine fails a command whose document goes while it runs (here the
    first page giving way to the error page, and that to the page)."""
    def run():
        try:
            return probe()
        except NoSuchFrameException:
            return None
    return run


def test_proxy_to_a_server_that_is_down_loads_once_it_is_up(start_kit, dev_servers):
    dev_port, port = free_port(), free_port()
    kit = start_kit("proxy", f"http://127.0.0.1:{dev_port}/", "--webdriver", str(port))
    kit.wait_line(": ready")
    assert f"the dev server at http://127.0.0.1:{dev_port}/ does not answer" in kit.stderr()
    driver = remote(port)
    try:
        # What the shell shows for a server that is down: the engine's error page.
        wait_for(across_loads(lambda: "dev server" not in (driver.title or "") and
                              driver.execute_script("return document.readyState") == "complete"),
                 "the error page", 60)
        assert not driver.execute_script("return !!window.echo")
        dev_servers(dev_port)
        # The shell's own retry loads the page; nobody asks it to.
        wait_for(across_loads(lambda: driver.execute_script("return !!window.echo")),
                 "the page once the server is up", 60)
        assert echo(driver).startswith("echo: ping")
        wait_for(lambda: f"the dev server at http://127.0.0.1:{dev_port}/ answers" in kit.stderr(),
                 "the line that the dev server answers")
    finally:
        driver.quit()


def window_titled(display: str, title: str):
    from Xlib import display as xdisplay
    from sandbox import XWindow

    d = xdisplay.Display(display)
    try:
        for child in d.screen().root.query_tree().children:
            name = child.get_full_property(d.intern_atom("_NET_WM_NAME"), 0)
            if name and name.value.decode(errors="replace") == title and \
                    child.get_attributes().map_state == 2:
                return XWindow(display, child.id)
    finally:
        d.close()
    return None


def test_on_the_developers_display_closing_the_window_ends_the_kit(start_kit, sandbox):
    kit = start_kit("serve", str(APP))
    kit.wait_line(": ready")
    tree = kit.tree()
    window = wait_for(lambda: window_titled(sandbox.display, "Trellune"), "the shell's window", 30)
    window.request_close()
    assert kit.proc.wait(30) == 0, kit.stderr()
    wait_for(lambda: not running(tree), lambda: f"left running: {running(tree)}", timeout=30)


def test_on_a_wayland_display(start_kit, kit_env, sandbox):
    socket_name = sandbox.wayland_display()
    env = {k: v for k, v in kit_env.items() if k != "DISPLAY"}
    env.update(WAYLAND_DISPLAY=socket_name, XDG_RUNTIME_DIR=str(sandbox.wayland_runtime))
    port = free_port()
    kit = start_kit("serve", str(APP), "--webdriver", str(port), env=env)
    kit.wait_line(": ready")
    driver = remote(port)
    try:
        assert page_report(driver)["name"] == "Trellune"
        programs = {Path(f"/proc/{pid}/exe").resolve().name for pid in running(kit.tree())}
        assert "Xvfb" not in programs, programs
        shell = [pid for pid in running(kit.tree()) if Path(f"/proc/{pid}/exe").resolve().name == "trellune"]
        environment = Path(f"/proc/{shell[0]}/environ").read_bytes().split(b"\0")
        assert b"GDK_BACKEND=wayland" in environment and not any(v.startswith(b"DISPLAY=") for v in environment)
    finally:
        driver.quit()


def test_without_a_display_it_saves_a_screenshot(start_kit, kit_env):
    env = {k: v for k, v in kit_env.items() if k != "DISPLAY"}
    kit = start_kit("serve", str(APP), env=env)
    line = kit.wait_line("screenshot ")
    assert kit.proc.wait(60) == 0, kit.stderr()
    shot = Path(line.split("screenshot ", 1)[1])
    try:
        size = subprocess.run(["identify", "-format", "%w %h", str(shot)], capture_output=True, text=True,
                              check=True).stdout.split()
        assert int(size[0]) > 400 and int(size[1]) > 300, size
    finally:
        shot.unlink(missing_ok=True)


def test_sigkill_of_the_kit_leaves_nothing_behind_and_the_next_run_works(start_kit, kit_env):
    # Without a display, so the kit runs a private X server too.
    env = {k: v for k, v in kit_env.items() if k != "DISPLAY"}
    port = free_port()
    kit = start_kit("serve", str(APP), "--webdriver", str(port), env=env)
    kit.wait_line(": ready")
    driver = remote(port)
    page_report(driver)
    tree = kit.tree()
    # Its X server listens in a socket folder of the kit's own mount namespace.
    servers = [pid for pid in running(tree) if Path(f"/proc/{pid}/exe").resolve().name == "Xvfb"]
    assert len(servers) == 1 and os.readlink(f"/proc/{servers[0]}/ns/mnt") != os.readlink("/proc/self/ns/mnt")
    namespaces = {os.readlink(f"/proc/{pid}/ns/net") for pid in running(tree)} - \
        {os.readlink("/proc/self/ns/net")}
    assert namespaces, "the kit made no network namespace"
    scratch = kit.scratch()
    os.kill(kit.proc.pid, signal.SIGKILL)
    kit.proc.wait(10)
    wait_for(lambda: not running(tree), lambda: f"left running: {running(tree)}", timeout=30)

    def namespaces_left():
        found = set()
        for entry in os.scandir("/proc"):
            if entry.name.isdigit():
                try:
                    found.add(os.readlink(f"{entry.path}/ns/net"))
                except OSError:
                    pass
        return found & namespaces

    wait_for(lambda: not namespaces_left(), lambda: f"namespaces left: {namespaces_left()}", timeout=30)
    wait_for(lambda: not scratch.exists(), f"{scratch} removed", 30)
    again = start_kit("serve", str(APP), "--webdriver", str(port), env=env)
    again.wait_line(": ready")
    driver = remote(port)
    try:
        assert page_report(driver)["name"] == "Trellune"
    finally:
        driver.quit()


def test_as_an_unprivileged_user_on_their_own_bus(start_kit, kit_env, process_group):
    base = Path(tempfile.mkdtemp(prefix="dev-kit-user-"))
    try:
        app = app_copy(base)
        home, data = base / "home", base / "data"
        home.mkdir()
        subprocess.run(["chown", "-R", "nobody:nogroup", str(base)], check=True)
        base.chmod(0o755)
        # The developer's session bus, with a notification service on it.
        bus = process_group.spawn([*AS_NOBODY, "dbus-daemon", "--session", f"--address=unix:path={home}/bus",
                                   "--nofork", "--print-address=1"], stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        log = home / "notify.jsonl"
        service = process_group.spawn([*AS_NOBODY, sys.executable, str(NOTIFY_SERVICE), str(log),
                                       "--address", address], stdout=subprocess.PIPE, text=True,
                                      env={**kit_env, "HOME": str(home)})
        assert service.stdout.readline().strip() == "ready"
        port = free_port()
        env = {**kit_env, "HOME": str(home), "DBUS_SESSION_BUS_ADDRESS": address}
        kit = start_kit("serve", str(app), "--data", str(data), "--webdriver", str(port), env=env,
                        prefix=AS_NOBODY)
        kit.wait_line(": ready")
        nobody = int(subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True).stdout)
        assert {os.stat(f"/proc/{pid}").st_uid for pid in running(kit.tree())} == {nobody}
        driver = remote(port)
        try:
            assert page_report(driver)["name"] == "Trellune"
            driver.execute_script("new Notification('From the kit', { body: 'on your desktop' });")
            calls = wait_for(lambda: log.exists() and [json.loads(line) for line in log.read_text().splitlines()],
                             "a notification on the developer's bus", 20)
            assert calls[0][3:5] == ["From the kit", "on your desktop"], calls
            assert (data / "fr.trellune.desktop").is_dir()
        finally:
            driver.quit()
    finally:
        shutil.rmtree(base, ignore_errors=True)


def test_an_abstract_bus_address_gets_one_line_and_a_private_bus(start_kit, kit_env):
    port = free_port()
    kit = start_kit("serve", str(APP), "--webdriver", str(port),
                    env={**kit_env, "DBUS_SESSION_BUS_ADDRESS": "unix:abstract=/tmp/dbus-nowhere"})
    kit.wait_line(": ready")
    notes = [line for line in kit.stderr().splitlines() if "session bus" in line]
    assert notes == ["tools/dev.sh: the session bus unix:abstract=/tmp/dbus-nowhere has no socket in the "
                     "filesystem (an abstract or network address), which the sandbox's private network cannot "
                     "reach: the shell uses a private bus, and its notifications do not reach your desktop"]
    driver = remote(port)
    try:
        assert page_report(driver)["name"] == "Trellune"
    finally:
        driver.quit()


def tools_without(tmp_path: Path, left_out: str) -> str:
    """A PATH with every command of this one but `left_out`."""
    folder = tmp_path / "bin"
    folder.mkdir()
    for directory in os.environ.get("PATH", "/usr/bin:/bin").split(":"):
        if os.path.isdir(directory):
            for name in os.listdir(directory):
                target = folder / name
                if name != left_out and not target.exists():
                    target.symlink_to(Path(directory, name))
    return str(folder)


def taken_port(request) -> str:
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(1)
    request.addfinalizer(holder.close)
    return str(holder.getsockname()[1])


def bad_headers(tmp_path: Path) -> str:
    folder = tmp_path / "site"
    folder.mkdir()
    (folder / "index.html").write_text("<p>hi</p>")
    (folder / "_headers.json").write_text('{"/*": {"X-A": 1}')
    return str(folder)


# (arguments, environment change, exit status, the one line on standard error)
FAULTS = [
    pytest.param(lambda t, r: ["serve", "/no/such/dist"], None, 2,
                 "tools/dev.sh: error: DIR /no/such/dist does not exist", id="dir-missing"),
    pytest.param(lambda t, r: ["proxy", "http://192.168.1.5:5173"], None, 2,
                 "tools/dev.sh: error: URL must be http(s)://127.0.0.1:PORT or http(s)://localhost:PORT, "
                 "not 'http://192.168.1.5:5173'", id="url-not-loopback"),
    pytest.param(lambda t, r: ["proxy", "http://localhost:5173/app"], None, 2,
                 "tools/dev.sh: error: URL must be http(s)://127.0.0.1:PORT or http(s)://localhost:PORT, "
                 "not 'http://localhost:5173/app'", id="url-with-path"),
    pytest.param(lambda t, r: ["proxy", "ws://127.0.0.1:5173"], None, 2,
                 "tools/dev.sh: error: URL must be http(s)://127.0.0.1:PORT or http(s)://localhost:PORT, "
                 "not 'ws://127.0.0.1:5173'", id="url-scheme"),
    pytest.param(lambda t, r: ["serve", str(APP), "--webdriver", "70000"], None, 2,
                 "tools/dev.sh: error: argument --webdriver: PORT must be a number from 1 to 65535, not '70000'",
                 id="port-out-of-range"),
    pytest.param(lambda t, r: ["serve", str(APP), "--webdriver", taken_port(r)], None, 1,
                 "tools/dev.sh: error: port {port} on 127.0.0.1 is taken (Address already in use): "
                 "choose another --webdriver PORT", id="port-taken"),
    pytest.param(lambda t, r: ["serve", str(APP), "--data", str(APP / "index.html")], None, 2,
                 f"tools/dev.sh: error: cannot make the data folder {APP}/index.html: File exists",
                 id="data-not-a-folder"),
    pytest.param(lambda t, r: ["serve", bad_headers(t)], None, 1,
                 "tools/dev.sh: error: {dir}/_headers.json is not valid JSON: Expecting ',' delimiter: "
                 "line 1 column 18 (char 17)", id="headers-file-broken"),
    pytest.param(lambda t, r: ["serve", str(APP), "--webdriver", "4444"], lambda t: tools_without(t, "WebKitWebDriver"),
                 1, "tools/dev.sh: error: missing WebKitWebDriver: install with `sudo tools/run.sh`",
                 id="tool-missing"),
]


@pytest.mark.parametrize("arguments, path, status, line", FAULTS)
def test_faults_print_one_line_and_fail(request, tmp_path, kit_env, logdir, arguments, path, status, line):
    args = arguments(tmp_path, request)
    env = dict(kit_env, PATH=path(tmp_path)) if path else kit_env
    result = subprocess.run([str(DEV_SH), *args], env=env, capture_output=True, text=True, timeout=60)
    port = args[-1] if "--webdriver" in args else ""
    folder = args[1]
    assert (result.returncode, result.stderr.splitlines(), result.stdout) == \
        (status, [line.format(port=port, dir=folder)], "")
