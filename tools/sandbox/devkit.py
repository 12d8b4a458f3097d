#!/usr/bin/python3
"""The developer kit: the real shell on its hosted address, facing the developer's own application.

    dev.sh serve DIR [--live] [--data DIR] [--webdriver PORT]
    dev.sh proxy URL [--data DIR] [--webdriver PORT]

It runs as the developer's own user. This process stays outside: it checks
the arguments and the tools, listens for WebDriver on the machine's loopback,
forwards to the dev server, and starts a private X server when there is no
display. The inside is a child that `unshare` puts in new mount, network and
PID namespaces (and a user namespace when the kit is not root), where
`Sandbox` sets up the names, the throw-away CA and the site as for the tests,
then starts the shell, or WebKitWebDriver. That child is the first process of
its PID namespace: when it ends, however it ends, the kernel ends every
process in there, and the namespaces and their mounts go with them; it ends
with this process (PR_SET_PDEATHSIG, here and in `unshare --kill-child`).

The two sides share the filesystem but not the network: connections cross
through unix sockets in a scratch folder, which a small watchdog removes
when this process ends, killed or not. The inside reports to this process
as JSON lines on a pipe; this process stops it by closing the pipe that is
the inside's standard input.
"""

from __future__ import annotations

import argparse
import ctypes
import http.client
import importlib.util
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from typing import Optional

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

# Python modules the harness imports, by the Debian package that has them:
# checked before the import, so a missing one is one line, not a traceback.
NEEDED_MODULES = {"Xlib": "python3-xlib"}
_MISSING_MODULES = [(name, package) for name, package in NEEDED_MODULES.items()
                    if importlib.util.find_spec(name) is None]
if _MISSING_MODULES and sys.argv[1:2] != ["--inside"]:
    _prog = sys.argv[sys.argv.index("--prog") + 1] if "--prog" in sys.argv[:-1] else "devkit.py"
    _hint = f"sudo apt-get install --no-install-recommends {' '.join(p for _, p in _MISSING_MODULES)}" \
        if "--installed" in sys.argv else "sudo tools/run.sh"
    print(f"{_prog}: error: missing the Python module {', '.join(n for n, _ in _MISSING_MODULES)}: "
          f"install with `{_hint}`", file=sys.stderr)
    sys.exit(1)

from sandbox import HOSTED_URL, ProcessGroup, SandboxError, painted  # noqa: E402
from sandbox.relay import Relay, tcp_listener, unix_connection, unix_listener  # noqa: E402
from sandbox.site import HEADERS_FILE, FixtureSite, Request, Response  # noqa: E402

LIVE_SCRIPT = Path(__file__).resolve().parent / "live-reload.js"
KIT_PATH = "/.trellune-dev/"
LIVE_SCRIPT_PATH, LIVE_EVENTS_PATH = KIT_PATH + "live.js", KIT_PATH + "events"
URL_FORM = re.compile(r"(https?)://(127\.0\.0\.1|localhost):([0-9]{1,5})/?")
BROWSER_OPTIONS = "webkitgtk:browserOptions"
PR_SET_PDEATHSIG = 1

# Commands the kit calls, by the Debian package that has them.
NEEDED = {"unshare": "util-linux", "mount": "mount", "ip": "iproute2", "openssl": "openssl",
          "dbus-daemon": "dbus"}
NEEDED_WITHOUT_DISPLAY = {"Xvfb": "xvfb", "import": "imagemagick", "convert": "imagemagick"}
NEEDED_FOR_DISPLAY = {"xdpyinfo": "x11-utils"}
NEEDED_FOR_WEBDRIVER = {"WebKitWebDriver": "webkit2gtk-driver"}


class KitError(Exception):
    """A fault the kit reports in one line; `status` is its exit status."""

    def __init__(self, message: str, status: int = 1):
        super().__init__(message)
        self.status = status


# ----- arguments -----------------------------------------------------------

class _Parser(argparse.ArgumentParser):
    def error(self, message):
        raise KitError(message, 2)


def _port(text: str) -> int:
    if not text.isdigit() or not 1 <= int(text) <= 65535:
        raise argparse.ArgumentTypeError(f"PORT must be a number from 1 to 65535, not {text!r}")
    return int(text)


def parse(argv: list[str], prog: str) -> argparse.Namespace:
    parser = _Parser(prog=prog, description="Opens the real shell at its hosted address "
                     f"({HOSTED_URL}) on your own application.")
    parser.add_argument("--prog", help=argparse.SUPPRESS)
    parser.add_argument("--shell", help=argparse.SUPPRESS)
    parser.add_argument("--installed", action="store_true", help=argparse.SUPPRESS)
    modes = parser.add_subparsers(dest="mode", required=True, metavar="serve|proxy", parser_class=_Parser)
    serve = modes.add_parser("serve", help="serve the folder DIR at the hosted address")
    serve.add_argument("dir", metavar="DIR", help="the built application (its index.html is the first page)")
    serve.add_argument("--live", action="store_true", help="reload the page when a file of DIR changes")
    proxy = modes.add_parser("proxy", help="forward the hosted address to your dev server at URL")
    proxy.add_argument("url", metavar="URL", help="http(s)://127.0.0.1:PORT or http(s)://localhost:PORT")
    for mode in (serve, proxy):
        mode.add_argument("--data", metavar="DIR", help="keep the shell's web data in DIR between runs "
                          "(default: a throw-away folder)")
        mode.add_argument("--webdriver", metavar="PORT", type=_port,
                          help="WebKitWebDriver on http://127.0.0.1:PORT; each new session opens the shell")
    return parser.parse_args(argv)


def dev_server(url: str) -> tuple[str, str, int]:
    """(scheme, host, port) of a dev server URL on the loopback."""
    match = URL_FORM.fullmatch(url)
    if not match or not 1 <= int(match[3]) <= 65535:
        raise KitError(f"URL must be http(s)://127.0.0.1:PORT or http(s)://localhost:PORT, not {url!r}", 2)
    return match[1], match[2], int(match[3])


def header_rules(folder: Path) -> list:
    """The rules of the folder's headers file, checked: {pattern: {name: value}}."""
    file = folder / HEADERS_FILE
    if not file.exists():
        return []
    try:
        rules = json.loads(file.read_text())
    except (OSError, UnicodeDecodeError, ValueError) as error:
        raise KitError(f"{file} is not valid JSON: {error}") from None
    if not isinstance(rules, dict) or not all(
            isinstance(values, dict) and all(isinstance(v, str) for v in values.values())
            for values in rules.values()):
        raise KitError(f"{file} must map path patterns to objects of header names and string values")
    return list(rules.items())


# ----- the developer's machine ---------------------------------------------

def missing_tools(options) -> list[tuple[str, str]]:
    needed = dict(NEEDED)
    needed.update(NEEDED_FOR_WEBDRIVER if options.webdriver else {})
    needed.update(NEEDED_FOR_DISPLAY if os.environ.get("DISPLAY") else {})
    needed.update(NEEDED_WITHOUT_DISPLAY)
    return [(name, package) for name, package in needed.items() if not shutil.which(name)]


def install_hint(options, packages: list[str]) -> str:
    if options.installed:
        return f"sudo apt-get install --no-install-recommends {' '.join(sorted(set(packages)))}"
    return "sudo tools/run.sh"


def check_namespaces():
    """Fails in one line where the kernel does not let this user make namespaces."""
    if os.geteuid() == 0:
        return
    probe = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "--net", "--pid", "--fork",
                            "true"], capture_output=True, text=True)
    if probe.returncode == 0:
        return
    settings = [("/proc/sys/kernel/unprivileged_userns_clone", "0", "kernel.unprivileged_userns_clone=1"),
                ("/proc/sys/user/max_user_namespaces", "0", "user.max_user_namespaces=15000"),
                ("/proc/sys/kernel/apparmor_restrict_unprivileged_userns", "1",
                 "kernel.apparmor_restrict_unprivileged_userns=0")]
    for path, blocking, fix in settings:
        try:
            if Path(path).read_text().strip() == blocking:
                name = fix.split("=")[0]
                raise KitError(f"this kernel does not let users make namespaces ({name}={blocking}): "
                               f"allow it with `sudo sysctl -w {fix}`, or run the kit with sudo")
        except OSError:
            continue
    reason = (probe.stderr.strip().splitlines() or ["unshare failed"])[-1]
    raise KitError(f"cannot make a user namespace ({reason}): run the kit with sudo")


def host_display(note) -> Optional[dict]:
    """The developer's display, as the shell inside reaches it (through its
    socket in the filesystem), or None for a private X server."""
    wayland = os.environ.get("WAYLAND_DISPLAY")
    if wayland:
        runtime = os.environ.get("XDG_RUNTIME_DIR", f"/run/user/{os.getuid()}")
        path = Path(wayland) if wayland.startswith("/") else Path(runtime) / wayland
        if path.is_socket():
            return {"name": str(path), "x11": None,
                    "env": {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": str(path)}}
        note(f"the Wayland display {path} is not there; trying X11")
    display = os.environ.get("DISPLAY")
    if not display:
        return None
    number = re.fullmatch(r"(?:unix)?:([0-9]+)(?:\.[0-9]+)?", display)
    if not number or not Path(f"/tmp/.X11-unix/X{number[1]}").is_socket():
        note(f"the display {display} is not reached through a local socket, which the sandbox's "
             "private network needs: using a private X server")
        return None
    env = dict(os.environ)
    cookie = Path.home() / ".Xauthority"
    if not env.get("XAUTHORITY") and cookie.exists():
        env["XAUTHORITY"] = str(cookie)
    if subprocess.run(["xdpyinfo"], capture_output=True, env=env).returncode != 0:
        note(f"cannot open the display {display}: using a private X server")
        return None
    return {"name": display, "x11": display, "env": {"XAUTHORITY": env["XAUTHORITY"]}
            if env.get("XAUTHORITY") else {}}


def host_bus(note) -> Optional[str]:
    """The developer's session bus where the sandbox reaches it (a socket in
    the filesystem), else None for a private bus."""
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    if not address:
        socket_path = Path(os.environ.get("XDG_RUNTIME_DIR", f"/run/user/{os.getuid()}")) / "bus"
        return f"unix:path={socket_path}" if socket_path.is_socket() else None
    for entry in address.split(";"):
        transport, _, keys = entry.partition(":")
        values = dict(item.partition("=")[::2] for item in keys.split(",") if item)
        path = urllib.parse.unquote(values.get("path", ""))
        if transport == "unix" and path and Path(path).is_socket():
            return entry
    note(f"the session bus {address} has no socket in the filesystem (an abstract or network address), "
         "which the sandbox's private network cannot reach: the shell uses a private bus, and its "
         "notifications do not reach your desktop")
    return None


# ----- WebDriver on the machine's loopback ---------------------------------

def with_shell(body: bytes, shell: str) -> bytes:
    """A new-session request that names no browser binary, given the shell's.

    The browser name is dropped then too: the driver compares it with the
    binary's, and a test written for another browser names its own."""
    try:
        request = json.loads(body or b"{}")
    except ValueError:
        return body  # the driver answers it
    caps = request.setdefault("capabilities", {}) if isinstance(request, dict) else None
    always = caps.setdefault("alwaysMatch", {}) if isinstance(caps, dict) else None
    first = caps.get("firstMatch", [{}]) if isinstance(caps, dict) else None
    if not isinstance(always, dict) or not isinstance(first, list) or \
            not all(isinstance(match, dict) for match in first):
        return body
    matches = [always, *first]
    if any(isinstance(m.get(BROWSER_OPTIONS), dict) and m[BROWSER_OPTIONS].get("binary") for m in matches):
        return body
    options = {}
    for match in reversed(matches):
        match.pop("browserName", None)
        if isinstance(match.get(BROWSER_OPTIONS), dict):
            options.update(match.pop(BROWSER_OPTIONS))
    options["binary"] = shell
    options.setdefault("args", [])
    always[BROWSER_OPTIONS] = options
    return json.dumps(request).encode()


class _UnixHTTPConnection(http.client.HTTPConnection):
    def __init__(self, path: Path):
        super().__init__("localhost")
        self._path = path

    def connect(self):
        self.sock = unix_connection(self._path)


class _DriverFront(BaseHTTPRequestHandler):
    """Hands each WebDriver request to the driver inside the sandbox."""

    protocol_version = "HTTP/1.1"
    driver_socket: Path
    shell: str

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.command == "POST" and self.path.rstrip("/") == "/session":
            body = with_shell(body, self.shell)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "content-length")}
        connection = _UnixHTTPConnection(self.driver_socket)
        try:
            connection.request(self.command, self.path, body=body, headers=headers)
            answer = connection.getresponse()
            status, content_type, payload = answer.status, answer.getheader("Content-Type"), answer.read()
        except OSError as error:
            status, content_type = 503, "application/json; charset=utf-8"
            payload = json.dumps({"value": {"error": "unknown error", "message": f"the kit's "
                                  f"WebKitWebDriver does not answer: {error}", "stacktrace": ""}}).encode()
        finally:
            connection.close()
        self.send_response(status)
        self.send_header("Content-Type", content_type or "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = do_DELETE = _forward


class _QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that sent garbage or hung up gets its connection closed, and nothing is printed


class DriverFront:
    """WebDriver's HTTP on 127.0.0.1:`port` of the machine, bound at once (a
    port already taken fails here, before anything starts)."""

    def __init__(self, port: int, driver_socket: Path, shell: str):
        handler = type("Front", (_DriverFront,), {"driver_socket": driver_socket, "shell": shell})
        try:
            self.server = _QuietServer(("127.0.0.1", port), handler)
        except OSError as error:
            raise KitError(f"port {port} on 127.0.0.1 is taken ({error.strerror}): "
                           "choose another --webdriver PORT") from None
        threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1},
                         daemon=True, name="webdriver-front").start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ----- the dev server, from the sandbox --------------------------------------

class DevServerForwarder:
    """Joins each connection from the sandbox to the dev server; says in one
    line when the dev server stops answering, and when it answers again."""

    def __init__(self, listen: Path, url: str, say):
        self.url = url
        self.scheme, self.host, self.port = dev_server(url)
        self._say = say
        self._down: Optional[bool] = None
        self._lock = threading.Lock()
        self.relay = Relay(unix_listener(listen), self._connect, name="dev-server")

    def _connect(self) -> socket.socket:
        try:
            upstream = socket.create_connection((self.host, self.port), timeout=10)
            upstream.settimeout(None)
            if self.scheme == "https":  # the developer's own server on the loopback, usually self-signed
                context = ssl.create_default_context()
                context.check_hostname = False
                context.verify_mode = ssl.CERT_NONE
                upstream = context.wrap_socket(upstream, server_hostname=self.host)
        except OSError:
            self._state(down=True)
            raise
        self._state(down=False)
        return upstream

    def probe(self):
        try:
            self._connect().close()
        except OSError:
            pass

    def _state(self, down: bool):
        with self._lock:
            before, self._down = self._down, down
        if down and before is not True:
            self._say(f"the dev server at {self.url} does not answer: the shell shows its error page "
                      "and loads the page by itself once the server is up", note=True)
        elif not down and before is True:
            self._say(f"the dev server at {self.url} answers", note=True)

    def close(self):
        self.relay.close()


# ----- outside: the kit's own process --------------------------------------

class Output:
    def __init__(self, prog: str):
        self.prog = prog
        self._lock = threading.Lock()

    def __call__(self, text: str, note: bool = False):
        with self._lock:
            print(f"{self.prog}: {text}", file=sys.stderr if note else sys.stdout, flush=True)


def _die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def run(options, say: Output) -> int:
    shell = Path(options.shell or Path(__file__).resolve().parents[2] / "build" / "trellune").resolve()
    config: dict = {"shell": str(shell), "mode": options.mode, "webdriver": bool(options.webdriver)}
    if options.mode == "serve":
        folder = Path(options.dir).expanduser().resolve()
        if not folder.is_dir():
            what = "is not a folder" if folder.exists() else "does not exist"
            raise KitError(f"DIR {options.dir} {what}", 2)
        header_rules(folder)
        config.update(dir=str(folder), live=options.live)
    else:
        dev_server(options.url)
    if not os.access(shell, os.X_OK):
        hint = "reinstall the package trellune" if options.installed else \
            "run `sudo tools/run.sh` once: it installs the packages and builds it"
        raise KitError(f"the shell {shell} is not there: {hint}")
    missing = missing_tools(options)
    if missing:
        raise KitError(f"missing {', '.join(name for name, _ in missing)}: install with "
                       f"`{install_hint(options, [package for _, package in missing])}`")
    check_namespaces()

    scratch = Path(tempfile.mkdtemp(prefix="trellune-dev-"))
    outside = ProcessGroup(scratch=scratch)  # removes the scratch folder however this process ends
    front = forwarder = None
    try:
        if options.webdriver:
            front = DriverFront(options.webdriver, scratch / "webdriver.sock", str(shell))
            config["webdriver_socket"] = str(scratch / "webdriver.sock")
        if options.mode == "proxy":
            forwarder = DevServerForwarder(scratch / "dev-server.sock", options.url, say)
            config["dev_server_socket"] = str(scratch / "dev-server.sock")
        if options.data:
            data = Path(options.data).expanduser().resolve()
            try:
                data.mkdir(parents=True, exist_ok=True)
            except OSError as error:
                raise KitError(f"cannot make the data folder {data}: {error.strerror}", 2) from None
            config["data"] = str(data)
        display = host_display(lambda text: say(text, note=True))
        if display is None:  # started inside, on a socket folder of its own
            display = {"name": None, "x11": None, "env": {}, "private": True}
            if not options.webdriver:
                handle, screenshot = tempfile.mkstemp(prefix="trellune-dev-", suffix=".png")
                os.close(handle)
                config["screenshot"] = screenshot
        config["display"] = display
        config["bus"] = host_bus(lambda text: say(text, note=True))
        if config["bus"] and os.geteuid() != 0:
            # The bus checks that the user a client names is the one it sees:
            # the shell runs as the developer's own user id, not as the
            # namespace's root.
            config["as_user"] = [os.getuid(), os.getgid()]
        if options.mode == "serve":
            say(f"serving {config['dir']} at {HOSTED_URL}")
        else:
            say(f"forwarding {HOSTED_URL} to {options.url}")
            forwarder.probe()
        return inside_run(config, scratch, outside, say, options)
    finally:
        shot = Path(config.get("screenshot", ""))
        if config.get("screenshot") and shot.exists() and shot.stat().st_size == 0:
            shot.unlink()  # the run ended before the screenshot
        for part in (front, forwarder):
            if part:
                part.close()
        outside.close()


def inside_run(config: dict, scratch: Path, outside: ProcessGroup, say: Output, options) -> int:
    (scratch / "inside.json").write_text(json.dumps(config))
    report_read, report_write = os.pipe()
    namespaces = ["--mount", "--net", "--pid", "--fork", "--mount-proc", "--kill-child"]
    if os.geteuid() != 0:
        namespaces = ["--user", "--map-root-user", *namespaces]
    env = dict(os.environ, TMPDIR=str(scratch))
    with open(scratch / "inside.log", "wb") as log:
        child = outside.spawn(["unshare", *namespaces, sys.executable, str(Path(__file__).resolve()),
                               "--inside", str(scratch / "inside.json"), str(report_write)],
                              env=env, stdin=subprocess.PIPE, stdout=log, stderr=log,
                              pass_fds=[report_write], preexec_fn=_die_with_parent)
    os.close(report_write)
    status, error = None, None
    try:
        with os.fdopen(report_read) as reports:
            for line in reports:
                message = json.loads(line)
                if "say" in message:
                    if message["say"] == "ready" and options.webdriver:
                        say(f"webdriver http://127.0.0.1:{options.webdriver}")
                    say(message["say"])
                elif "note" in message:
                    say(message["note"], note=True)
                elif "error" in message:
                    error = message["error"]
                elif "exit" in message:
                    status = message["exit"]
    except KeyboardInterrupt:
        status = 0
    finally:
        child.stdin.close()  # the inside ends everything it started
        try:
            child.wait(30)
        except subprocess.TimeoutExpired:
            child.kill()
        except KeyboardInterrupt:
            child.kill()
    if error:
        raise KitError(error)
    if status is None:
        detail = (scratch / "inside.log").read_text(errors="replace").strip().splitlines()
        raise KitError(f"the sandbox ended unexpectedly ({detail[-1] if detail else f'status {child.returncode}'})")
    return status


def main(argv: list[str]) -> int:
    prog = argv[argv.index("--prog") + 1] if "--prog" in argv[:-1] else "devkit.py"
    try:
        options = parse(argv, prog)
    except KitError as error:
        print(f"{prog}: error: {error}", file=sys.stderr)
        return error.status
    # Ctrl+C and SIGTERM end the run cleanly, also where the kit was started
    # in the background of a script (which starts it with SIGINT ignored).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        return run(options, Output(prog))
    except KitError as error:
        print(f"{prog}: error: {error}", file=sys.stderr)
        return error.status
    except OSError as error:  # the machine refused something the checks could not foresee
        print(f"{prog}: error: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 0


# ----- inside the namespaces ---------------------------------------------------

class DevSite(FixtureSite):
    """The developer's folder at the hosted address: never cached, with its
    headers file, and with --live a reload script in every HTML page and
    the event stream that tells it when a file changed."""

    def __init__(self, folder: Path, live: bool, report):
        super().__init__([folder])
        self.folder = folder
        self.live = live
        self._report = report
        self._version = 0
        self._changed = threading.Condition()
        self._closing = threading.Event()
        if live:
            threading.Thread(target=self._watch, daemon=True, name="live-watch").start()

    def _record(self, request: Request):
        pass  # a development session can be long; nothing waits for its requests

    def _answer(self, request: Request) -> Response:
        if self.live and request.path == LIVE_SCRIPT_PATH:
            return Response(200, LIVE_SCRIPT.read_bytes(), {"Cache-Control": "no-store"},
                            "text/javascript; charset=utf-8")
        if self.live and request.path == LIVE_EVENTS_PATH:
            since = request.query.get("since", "")
            return Response(200, headers={"Cache-Control": "no-store"}, content_type="text/event-stream",
                            stream=lambda out: self._events(out, since))
        response = self._static(request.path)
        headers = {k: v for k, v in response.headers.items() if k.lower() != "cache-control"}
        headers["Cache-Control"] = "no-store"
        response.headers = headers
        if self.live and response.status == 200 and response.content_type.startswith("text/html"):
            response.body = self._with_live_script(response.body)
        return response

    def _with_live_script(self, body: bytes) -> bytes:
        tag = f'<script src="{LIVE_SCRIPT_PATH}" data-version="{self._version}"></script>'.encode()
        for closing in (rb"</head", rb"</body"):
            found = re.search(closing, body, re.IGNORECASE)
            if found:
                return body[:found.start()] + tag + body[found.start():]
        return body + tag

    def _events(self, out, since: str):
        version = int(since) if since.isdigit() else self._version
        out.write(b"retry: 500\n\n")
        out.flush()
        while not self._closing.is_set():
            with self._changed:
                self._changed.wait_for(lambda: self._version != version or self._closing.is_set(), 15)
                current = self._version
            if current != version:
                out.write(f"event: change\ndata: {current}\n\n".encode())
                version = current
            else:
                out.write(b": still here\n\n")  # finds a page that went away
            out.flush()

    def _signature(self) -> set:
        seen = set()
        for parent, _, files in os.walk(self.folder):
            for name in files:
                try:
                    stat = os.stat(os.path.join(parent, name))
                except OSError:
                    continue
                seen.add((parent, name, stat.st_mtime_ns, stat.st_size))
        return seen

    def _watch(self):
        before = self._signature()
        while not self._closing.wait(0.25):
            now = self._signature()
            if now == before:
                continue
            before = now
            try:
                self._header_rules = header_rules(self.folder)
            except KitError as error:
                self._report({"note": f"{error}; keeping its previous rules"})
            with self._changed:
                self._version += 1
                self._changed.notify_all()

    def close(self):
        self._closing.set()
        with self._changed:
            self._changed.notify_all()
        super().close()


class ProxySite:
    """The hosted address's ports, each connection joined to the dev server
    through the forwarder outside (TLS ends here, with the sandbox's CA)."""

    def __init__(self, forwarder: Path):
        self.forwarder = forwarder
        self.relays: dict[int, Relay] = {}

    def listen(self, port: int, tls: Optional[ssl.SSLContext]):
        prepare = (lambda conn: tls.wrap_socket(conn, server_side=True)) if tls else None
        self.relays[port] = Relay(tcp_listener(port), lambda: unix_connection(self.forwarder), prepare,
                                  name=f"proxy-{port}")

    def close(self):
        for relay in self.relays.values():
            relay.close()


def inside(config_path: str, report_fd: str) -> int:
    from sandbox import Sandbox, ShellLauncher, start_webdriver

    config = json.loads(Path(config_path).read_text())
    reports = os.fdopen(int(report_fd), "w", buffering=1)
    lock = threading.Lock()

    def report(message: dict):
        with lock:
            reports.write(json.dumps(message) + "\n")

    # The kit closes this process's standard input to stop it; that, SIGINT
    # and SIGTERM end the run through KeyboardInterrupt, wherever it waits.
    def watch_stdin():
        sys.stdin.buffer.read()
        os.kill(os.getpid(), signal.SIGTERM)

    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, signal.default_int_handler)
    threading.Thread(target=watch_stdin, daemon=True).start()

    display = config["display"]
    if display["x11"] and display["env"].get("XAUTHORITY"):
        os.environ["XAUTHORITY"] = display["env"]["XAUTHORITY"]
    else:
        os.environ.pop("XAUTHORITY", None)
    if config["mode"] == "serve":
        site = DevSite(Path(config["dir"]), config["live"], report)
    else:
        site = ProxySite(Path(config["dev_server_socket"]))
    sandbox = group = relay = shell = window = None
    try:
        if display.get("private"):
            # The private X server's socket folder is this mount namespace's
            # own: no other display is clobbered, and none is left behind.
            subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"], check=True,
                           capture_output=True)
        # A Wayland display needs no X server: the name given only keeps the sandbox from starting one.
        requested = display["x11"] or (None if display.get("private") else "wayland")
        sandbox = Sandbox(display=requested, site=site, session_bus=config["bus"], namespaces_ready=True).enter()
        group = ProcessGroup()
        data_home = Path(config["data"]) if config.get("data") else sandbox.new_home("data")
        screen = {"display": None, "extra": display["env"]} if display["env"].get("WAYLAND_DISPLAY") else \
            {"display": sandbox.display, "extra": {}}
        as_user = ("unshare", "--user", f"--map-user={config['as_user'][0]}",
                   f"--map-group={config['as_user'][1]}", "--") if config.get("as_user") else ()
        if config["webdriver"]:
            env = sandbox.env(home=sandbox.new_home(), data_home=data_home, automation=True, **screen)
            _, port = start_webdriver(sandbox, group, env=env, logdir=sandbox.workdir / "logs", prefix=as_user)
            relay = Relay(unix_listener(Path(config["webdriver_socket"])),
                          lambda: socket.create_connection(("127.0.0.1", port)), name="webdriver")
            report({"say": "ready"})
            while True:
                time.sleep(3600)
        launcher = ShellLauncher(sandbox, group, Path(config["shell"]), sandbox.workdir / "logs", data_home)
        if as_user:  # unshare without --fork: the same process, then the shell
            shell = launcher.launch(binary=Path(shutil.which("unshare")), args=[*as_user[1:], config["shell"]],
                                    **screen)
        else:
            shell = launcher.launch(**screen)
        window = shell.wait_window(60) if screen["display"] else None
        if config.get("screenshot"):
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not painted(window.id, sandbox.display):
                time.sleep(0.3)
            time.sleep(0.5)  # the last frame of the page's own start-up
            subprocess.run(["import", "-display", sandbox.display, "-window", str(window.id),
                            config["screenshot"]], check=True, capture_output=True)
            report({"say": "ready"})
            report({"say": f"screenshot {config['screenshot']}"})
            window.request_close()
            shell.wait_exit(15)
            report({"exit": 0})
            return 0
        report({"say": "ready"})
        report({"exit": max(shell.proc.wait(), 0)})
        return 0
    except KeyboardInterrupt:
        if shell is not None and shell.alive() and window is not None:
            window.request_close()  # the shell keeps its cookies as on any close
            try:
                shell.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        report({"exit": 0})
        return 0
    except (SandboxError, OSError, RuntimeError, TimeoutError, AssertionError,
            subprocess.CalledProcessError) as error:
        report({"error": str(error).strip().splitlines()[0] if str(error).strip() else repr(error)})
        return 1
    finally:
        if relay:
            relay.close()
        if group:
            group.close()
        if sandbox:
            sandbox.close()
        else:
            site.close()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        sys.exit(inside(sys.argv[2], sys.argv[3]))
    sys.exit(main(sys.argv[1:]))
