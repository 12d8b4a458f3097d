"""A private mount and network namespace in which the shell meets its hosted address.

`Sandbox.enter()` moves the calling process (which must be root and still
single-threaded) into fresh mount and network namespaces, then sets up:
an X display (a private Xvfb started before entering, or the user's own),
loopback plus one unused TEST-NET address so the resolver answers, a hosts
file that points the test names at 127.0.0.1, a throw-away CA whose
certificate is added to the system bundle, the fixture site on 443, 80 and
8443, and a private D-Bus session bus. A headless Wayland compositor starts
the first time a process asks for the Wayland backend, and stays for the rest
of the run (weston, or sway with a virtual keyboard and pointer for the tests
that type and click). Everything it changes lives in the namespaces and ends with the
process; nothing on the host is touched apart from a scratch folder under
/tmp, removed at the end even if the process dies.

`ProcessGroup` starts the processes of one test in one process group and
ends that whole group afterwards, whatever happened.
"""

from __future__ import annotations

import ctypes
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Optional

from .site import FixtureSite

ROOT = Path(__file__).resolve().parents[2]
WEBAPP = ROOT / "webapp"

HOSTED_URL = "https://trellune.webapps.example/"
# Names that resolve to the fixture site inside the sandbox. The first is the
# hosted application; the others let tests check which origins the shell admits.
TEST_NAMES = [
    "trellune.webapps.example",
    "deep.sub.webapps.example",
    "other.webapps.example",
    "webapps.example",
    "evilwebapps.example",
    "webapps.example.evil.test",
]
HTTPS_PORT, HTTP_PORT, ALT_HTTPS_PORT = 443, 80, 8443

SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")
CLONE_NEWNS, CLONE_NEWNET = 0x00020000, 0x40000000
MS_REC, MS_PRIVATE = 0x4000, 1 << 18


class SandboxError(RuntimeError):
    pass


def _libc():
    return ctypes.CDLL(None, use_errno=True)


def _run(*args: str, **kw):
    result = subprocess.run(args, capture_output=True, text=True, **kw)
    if result.returncode != 0:
        raise SandboxError(f"{' '.join(args)} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


def start_xvfb(group: "ProcessGroup", size: str = "1920x1080x24") -> tuple[subprocess.Popen, str]:
    """Starts a private X server on a display number it picks itself; returns (process, ':N')."""
    read_fd, write_fd = os.pipe()
    proc = group.spawn(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp",
         "-noreset"],
        pass_fds=[write_fd])
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        proc.kill()
        raise SandboxError("Xvfb did not report a display number")
    return proc, f":{number}"


WAYLAND_SOCKET = "wayland-trellune"
# The display backends a process in the sandbox can use; "x11" is the default.
BACKENDS = ("x11", "wayland")
# The headless Wayland compositors: weston for the window tests, sway where a
# test types and clicks (its seat takes virtual keyboards and pointers).
COMPOSITORS = ("weston", "sway")


def start_weston(group: "ProcessGroup", runtime: Path, log: Path, size: tuple[int, int] = (1920, 1080),
                 timeout: float = 15.0, socket_name: str = WAYLAND_SOCKET, scale: int = 1) -> subprocess.Popen:
    """Starts a headless Wayland compositor whose socket, `socket_name`, lives
    in `runtime` (its XDG_RUNTIME_DIR); returns once the socket takes clients.

    The headless backend draws nothing (no renderer, which the tests do not
    need), has one output of `size` logical pixels at `scale` (`size` times
    `scale` device pixels) and no input devices. Its desktop shell
    places and maximizes the windows but draws no title bars: each client
    draws its own, as on most Wayland desktops."""
    runtime.mkdir(mode=0o700, parents=True, exist_ok=True)
    env = {"PATH": os.environ.get("PATH", "/usr/sbin:/usr/bin:/sbin:/bin"), "HOME": str(runtime.parent),
           "XDG_RUNTIME_DIR": str(runtime)}
    proc = group.spawn(
        ["weston", "--backend=headless-backend.so", f"--socket={socket_name}", "--idle-time=0",
         f"--width={size[0]}", f"--height={size[1]}", f"--scale={scale}", "--no-config", f"--log={log}"],
        env=env)
    path = runtime / socket_name
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            break
        with socket.socket(socket.AF_UNIX) as s:
            if path.exists() and s.connect_ex(str(path)) == 0:
                return proc
        time.sleep(0.05)
    proc.kill()
    report = log.read_text(errors="replace")[-3000:] if log.exists() else ""
    raise SandboxError(f"weston did not open {path} within {timeout}s:\n{report}")


# One tiled window fills the output from 0, 0 (no borders, no gaps, no
# title bars), so that a position in the window is one on the output.
SWAY_CONFIG = """xwayland disable
output HEADLESS-1 resolution {width}x{height} position 0 0
default_border none
default_floating_border none
"""
# The compositor runs as this user, keeping only the right to use the
# sandbox's root-owned scratch folder: it refuses to run as root.
SWAY_USER = 65534


def _wait_socket(proc: subprocess.Popen, find, deadline: float) -> Optional[Path]:
    """Waits until `find()` names a socket that takes connections, while `proc` runs."""
    while time.monotonic() < deadline and proc.poll() is None:
        path = find()
        if path is not None:
            with socket.socket(socket.AF_UNIX) as s:
                if s.connect_ex(str(path)) == 0:
                    return path
        time.sleep(0.05)
    return None


def start_sway(group: "ProcessGroup", runtime: Path, log: Path, size: tuple[int, int] = (1920, 1080),
               timeout: float = 15.0) -> tuple[subprocess.Popen, subprocess.Popen, dict]:
    """Starts a headless Wayland compositor that takes virtual input, with a
    keyboard and a pointer on its seat (tools/sandbox/virtual_seat.py) for
    as long as it runs; returns (compositor, seat, the environment that
    wtype and swaymsg need to reach it) once both are ready.

    Like weston's headless backend it draws nothing a test looks at and has
    one output of `size`; unlike it, its seat takes zwp_virtual_keyboard
    (wtype) and zwlr_virtual_pointer clients and its IPC moves and clicks
    the seat's pointer (`swaymsg seat seat0 cursor ...`)."""
    for tool in ("sway", "wtype", "swaymsg", "setpriv"):
        if shutil.which(tool) is None:
            raise SandboxError(f"{tool} is missing: install the packages of tools/packages-test.txt")
    runtime.mkdir(mode=0o700, parents=True, exist_ok=True)
    config = runtime.parent / "sway.conf"
    config.write_text(SWAY_CONFIG.format(width=size[0], height=size[1]))
    env = {"PATH": os.environ.get("PATH", "/usr/sbin:/usr/bin:/sbin:/bin"), "HOME": str(runtime.parent),
           "XDG_RUNTIME_DIR": str(runtime), "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
           "WLR_RENDERER": "pixman"}
    with open(log, "wb") as out:
        proc = group.spawn(
            ["setpriv", f"--reuid={SWAY_USER}", f"--regid={SWAY_USER}", "--clear-groups",
             "--inh-caps=+dac_override", "--ambient-caps=+dac_override", "sway", "-c", str(config)],
            env=env, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + timeout

    def first(pattern: str) -> Optional[Path]:
        return next((p for p in sorted(runtime.glob(pattern)) if not p.name.endswith(".lock")), None)

    display = _wait_socket(proc, lambda: first("wayland-*"), deadline)
    ipc = display and _wait_socket(proc, lambda: first("sway-ipc.*.sock"), deadline)
    if not ipc:
        proc.kill()
        raise SandboxError(f"sway did not open its sockets in {runtime} within {timeout}s:\n"
                           f"{log.read_text(errors='replace')[-3000:]}")
    client_env = {"PATH": env["PATH"], "XDG_RUNTIME_DIR": str(runtime), "WAYLAND_DISPLAY": display.name,
                  "SWAYSOCK": str(ipc)}
    seat = group.spawn([sys.executable, str(Path(__file__).with_name("virtual_seat.py"))], env=client_env,
                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    answered, _, _ = select.select([seat.stdout], [], [], max(deadline - time.monotonic(), 1.0))
    ready = seat.stdout.readline().strip() if answered else "(no answer)"
    if ready != "ready":
        seat.kill()
        proc.kill()
        raise SandboxError(f"the virtual seat did not start on sway: {ready} {seat.stdout.read()}")
    return proc, seat, client_env


class Sandbox:
    """The namespaces, display, name resolution, certificates, site and bus of one run."""

    def __init__(self, *, display: Optional[str] = None, roots: Optional[list[Path]] = None,
                 site=None, session_bus: Optional[str] = None, namespaces_ready: bool = False):
        """`site` serves the hosted address instead of a `FixtureSite` of `roots`
        (anything with listen(port, tls) and close()); `session_bus` is the
        address of a bus to use instead of a private one; `namespaces_ready`:
        the process already runs in namespaces of its own (made by the caller),
        which `enter()` then does not make."""
        self.requested_display = display
        self.roots = roots or [WEBAPP]
        self._own_site = site
        self._given_bus = session_bus
        self._namespaces_ready = namespaces_ready
        self.display: str = ""
        self.services: Optional[ProcessGroup] = None  # Xvfb, the bus and the compositor
        self.xvfb: Optional[subprocess.Popen] = None
        self.weston: Optional[subprocess.Popen] = None
        self.sway: Optional[subprocess.Popen] = None
        self.sway_seat: Optional[subprocess.Popen] = None  # its standard input holds the devices
        self._sway_env: dict = {}
        self.bus: Optional[subprocess.Popen] = None
        self.bus_address = ""
        self.workdir = Path()
        self.site: Optional[FixtureSite] = None
        self.tls: Optional[ssl.SSLContext] = None
        self.ca_file = Path()
        self._entered = False

    # ----- set-up --------------------------------------------------------
    def enter(self) -> "Sandbox":
        if os.geteuid() != 0:
            raise SandboxError("the sandbox needs root (namespaces and bind mounts); "
                               "run this command with sudo or as root")
        self.workdir = Path(tempfile.mkdtemp(prefix="trellune-sandbox-"))
        self.services = ProcessGroup(scratch=self.workdir)
        if self.requested_display:
            self.display = self.requested_display
        else:
            self.xvfb, self.display = start_xvfb(self.services)
        if not self._namespaces_ready:
            self._unshare()
        self._network()
        self._hosts()
        self._certificates()
        self._serve()
        self._session_bus()
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                     "ALL_PROXY"):
            os.environ.pop(name, None)
        self._entered = True
        return self

    def _unshare(self):
        libc = _libc()
        if libc.unshare(CLONE_NEWNS | CLONE_NEWNET) != 0:
            err = ctypes.get_errno()
            raise SandboxError(f"unshare(mount, net) failed: {os.strerror(err)} "
                               "(the process must be root and single-threaded)")
        if libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None) != 0:
            raise SandboxError(f"making / private failed: {os.strerror(ctypes.get_errno())}")

    def _network(self):
        _run("ip", "link", "set", "lo", "up")
        # The resolver's address-configuration check wants one non-loopback
        # address; TEST-NET-1 on a veth pair that nothing ever routes to.
        _run("ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1")
        _run("ip", "addr", "add", "192.0.2.1/24", "dev", "v0")
        _run("ip", "link", "set", "v0", "up")
        _run("ip", "link", "set", "v1", "up")

    def _hosts(self):
        hosts = self.workdir / "hosts"
        lines = ["127.0.0.1 localhost", "::1 localhost ip6-localhost ip6-loopback"]
        lines += [f"127.0.0.1 {name}" for name in TEST_NAMES]
        hosts.write_text("\n".join(lines) + "\n")
        _run("mount", "--bind", str(hosts), "/etc/hosts")

    def _certificates(self):
        pki = self.workdir / "pki"
        pki.mkdir()
        ca_key, ca_crt = pki / "ca.key", pki / "ca.crt"
        key, csr, crt = pki / "server.key", pki / "server.csr", pki / "server.crt"
        _run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", str(ca_key), "-out", str(ca_crt), "-days", "7",
             "-subj", "/CN=Trellune sandbox test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        _run("openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", str(key), "-out", str(csr), "-subj", "/CN=trellune.webapps.example")
        ext = pki / "server.ext"
        sans = ",".join([f"DNS:{n}" for n in TEST_NAMES] + ["DNS:localhost", "IP:127.0.0.1"])
        ext.write_text(f"subjectAltName={sans}\nbasicConstraints=CA:FALSE\n"
                       "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
        _run("openssl", "x509", "-req", "-in", str(csr), "-CA", str(ca_crt), "-CAkey", str(ca_key),
             "-CAcreateserial", "-out", str(crt), "-days", "7", "-extfile", str(ext))
        if not SYSTEM_BUNDLE.exists():
            raise SandboxError(f"{SYSTEM_BUNDLE} is missing (package ca-certificates)")
        bundle = pki / "bundle.crt"
        bundle.write_text(SYSTEM_BUNDLE.read_text() + "\n" + ca_crt.read_text())
        _run("mount", "--bind", str(bundle), str(SYSTEM_BUNDLE))
        self.ca_file = ca_crt
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(str(crt), str(key))

    def _serve(self):
        self.site = self._own_site or FixtureSite(self.roots)
        self.site.listen(HTTPS_PORT, self.tls)
        self.site.listen(HTTP_PORT, None)
        self.site.listen(ALT_HTTPS_PORT, self.tls)

    def _session_bus(self):
        # A bus that starts no service by itself: the desktop services
        # installed on the host (portals, notification servers, ...) stay
        # out, and each test starts the services it wants.
        if self._given_bus:
            self.bus_address = self._given_bus
            return
        config = Path(self.workdir) / "session-bus.conf"
        config.write_text(
            '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
        self.bus = self.services.spawn(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        if not self.bus_address:
            raise SandboxError("dbus-daemon did not print its address")

    # ----- use -----------------------------------------------------------
    def https_offline(self):
        """Context manager: the hosted address refuses connections while inside."""
        sandbox = self

        class _Offline:
            def __enter__(self):
                sandbox.site.stop(HTTPS_PORT)

            def __exit__(self, *exc):
                sandbox.site.listen(HTTPS_PORT, sandbox.tls)

        return _Offline()

    @property
    def wayland_runtime(self) -> Path:
        """The runtime folder that holds the compositor's socket."""
        return self.workdir / "wayland-runtime"

    def wayland_display(self) -> str:
        """The compositor's socket name (in `wayland_runtime`), started on first use."""
        if self.weston is None or self.weston.poll() is not None:
            self.weston = start_weston(self.services, self.wayland_runtime, self.workdir / "weston.log")
        return WAYLAND_SOCKET

    def input_env(self) -> dict:
        """The environment in which wtype and swaymsg reach the compositor that
        takes virtual input (sway), started on first use."""
        if self.sway is None or self.sway.poll() is not None:
            self.sway, self.sway_seat, self._sway_env = start_sway(
                self.services, self.workdir / "sway" / "runtime", self.workdir / "sway.log")
        return dict(self._sway_env)

    def new_home(self, name: str = "home") -> Path:
        """A fresh, empty folder for HOME / XDG_DATA_HOME of one launch or test."""
        return Path(tempfile.mkdtemp(prefix=f"{name}-", dir=self.workdir))

    def env(self, *, home: Path, data_home: Optional[Path] = None, display: Optional[str] = "",
            backend: str = "x11", automation: bool = False, extra: Optional[dict] = None,
            compositor: str = "weston") -> dict:
        """The environment of a process in the sandbox: display, bus, and private folders.

        `backend` "x11": DISPLAY is `display`, by default the sandbox's X display.
        `backend` "wayland": GDK_BACKEND=wayland, WAYLAND_DISPLAY and the runtime
        folder of the sandbox's `compositor` (weston, or sway for input), and no
        DISPLAY. Either way `display=None` leaves the process without a display
        to open."""
        if backend not in BACKENDS:
            raise ValueError(f"unknown display backend {backend!r}; expected one of {BACKENDS}")
        if compositor not in COMPOSITORS:
            raise ValueError(f"unknown compositor {compositor!r}; expected one of {COMPOSITORS}")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "TRELLUNE_", "GTK_", "GDK_"))
               and k not in ("DISPLAY", "XAUTHORITY", "HOME", "PYTEST_CURRENT_TEST")}
        runtime = home / ".runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        cache = self.workdir / "cache"  # shared, so fontconfig builds its cache once
        cache.mkdir(exist_ok=True)
        env.update({
            "HOME": str(home),
            "XDG_DATA_HOME": str(data_home or home / ".local" / "share"),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_CACHE_HOME": str(cache),
            "XDG_RUNTIME_DIR": str(runtime),
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
        })
        if backend == "wayland":
            env["GDK_BACKEND"] = "wayland"
            if display is not None and compositor == "sway":
                sway = self.input_env()
                env["WAYLAND_DISPLAY"] = sway["WAYLAND_DISPLAY"]
                env["XDG_RUNTIME_DIR"] = sway["XDG_RUNTIME_DIR"]
            elif display is not None:
                env["WAYLAND_DISPLAY"] = self.wayland_display()
                env["XDG_RUNTIME_DIR"] = str(self.wayland_runtime)
        elif display is not None:
            env["DISPLAY"] = display or self.display
            if self.requested_display and os.environ.get("XAUTHORITY"):
                env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        if automation:
            env["TRELLUNE_WEBVIEW_AUTOMATION"] = "true"
        env.update(extra or {})
        return env

    def close(self):
        if self.site:
            self.site.close()
        if self.services:
            self.services.close()
        if self.workdir != Path() and self.workdir.exists():
            shutil.rmtree(self.workdir, ignore_errors=True)


# The leader of every process group: it waits until its standard input ends
# (the harness closed it, or died in any way), then ends the whole group,
# politely first, and removes the scratch folder it was given. It ignores
# SIGTERM so that it outlives the others.
_WATCHDOG = r"""
import os, shutil, signal, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
signal.signal(signal.SIGINT, signal.SIG_IGN)
sys.stdin.buffer.read()
me, group = os.getpid(), os.getpgrp()

def others():
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) != me:
            try:
                with open(f"/proc/{name}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[2]) == group and fields[0] != "Z":
                return True
    return False

try:
    os.killpg(group, signal.SIGTERM)
except ProcessLookupError:
    pass
deadline = time.monotonic() + float(sys.argv[1])
while others() and time.monotonic() < deadline:
    time.sleep(0.05)
if len(sys.argv) > 2:
    shutil.rmtree(sys.argv[2], ignore_errors=True)
os.killpg(group, signal.SIGKILL)
"""


class ProcessGroup:
    """Processes in one process group that `close()` ends as a whole.

    The group's leader is a small watchdog that ends the group as soon as
    the harness closes it or dies, so nothing outlives a crashed test run."""

    def __init__(self, grace: float = 3.0, scratch: Optional[Path] = None):
        extra = [str(scratch)] if scratch else []
        self._watchdog = subprocess.Popen([sys.executable, "-c", _WATCHDOG, str(grace), *extra],
                                          stdin=subprocess.PIPE, process_group=0)
        self.pgid = self._watchdog.pid
        self._procs: list[subprocess.Popen] = []

    def spawn(self, args: list[str], *, env: Optional[dict] = None, stdout=None, stderr=None,
              stdin=subprocess.DEVNULL, **popen) -> subprocess.Popen:
        proc = subprocess.Popen(args, env=env, stdin=stdin,
                                stdout=stdout or subprocess.DEVNULL,
                                stderr=stderr or subprocess.DEVNULL, process_group=self.pgid,
                                **popen)
        self._procs.append(proc)
        return proc

    def close(self):
        if self._watchdog.stdin and not self._watchdog.stdin.closed:
            self._watchdog.stdin.close()
        try:
            self._watchdog.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(self.pgid, signal.SIGKILL)
        for proc in self._procs:
            try:
                proc.wait(1)
            except subprocess.TimeoutExpired:
                pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def descendants(pid: int) -> list[int]:
    """`pid` and every process below it, as /proc shows them now."""
    children: dict[int, list[int]] = {}
    for entry in os.scandir("/proc"):
        if entry.name.isdigit():
            try:
                ppid = int(Path(entry.path, "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError):
                continue
            children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo += children.get(current, [])
    return found


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port: int, timeout: float = 10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.05)
    raise SandboxError(f"nothing listens on 127.0.0.1:{port} after {timeout}s")
