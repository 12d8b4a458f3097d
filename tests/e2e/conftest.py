"""End-to-end fixtures: the built shell, unchanged, in a private sandbox.

Run as root (namespaces and bind mounts need it), with Debian's interpreter:

    /usr/bin/python3 -m pytest tests/e2e --shell build/trellune

(`--shell` defaults to $TRELLUNE_SHELL, then to build/trellune.) The tests of
the installed packages (test_packages.py) also read

    --packages DIR       the packages the build made (default $TRELLUNE_PACKAGES,
                         then `packages/` beside the shell): trellune_*.deb and
                         Trellune.AppDir/
    --package-root DIR   the folder of tools/package_root.py, which installed
                         that .deb into a fresh Debian 12 system in DIR/root
                         (default $TRELLUNE_PACKAGE_ROOT, then `package-root/`
                         beside the shell); run it first, outside the sandbox:
                         it needs the network

    /usr/bin/python3 tools/package_root.py --deb build/packages/trellune_0.1.0_amd64.deb \
        --dir build/package-root
    /usr/bin/python3 -m pytest tests/e2e/test_packages.py --shell build/trellune

At start-up the pytest process itself moves into private mount and network
namespaces (tools/sandbox): one Xvfb for the whole run, the test names of the
hosting domain resolving to 127.0.0.1, a throw-away CA trusted through the
system bundle, the fixture site (webapp/) on https :443 and :8443 and http :80,
and a private session bus; a headless Wayland compositor (weston) joins them
the first time a test runs the shell under Wayland. Nothing on the host
changes.

Display backends
----------------
The shell runs under X11 by default. The window tests that make sense there
run under both X11 and Wayland: a test marked `@BOTH_BACKENDS` (or
`@pytest.mark.backends("x11", "wayland")`) runs once per backend, with ids
like `test_x[wayland]`, and its `driver`, `launch_shell` and `start_webdriver`
start the shell under that backend. Tests that need X tools (xprop, xwininfo,
file drags, a window manager, close requests, screenshots) stay on X11: a
Wayland client cannot see or drive other clients' windows, and weston's
headless backend has no input devices. Tests that type and click run under
both when marked `@INPUT_BACKENDS`: under Wayland their shell runs in a
headless sway instead (started on first use), whose seat takes a virtual
keyboard (wtype) and pointer (swaymsg), and `input_for(shell, sandbox)` gives
the same key names and buttons either way. Where the answers differ by nature
(Wayland has no global positions), tests read them from `DISPLAY_FACTS`.

Fixtures
--------
sandbox          (session) the `Sandbox`: .display, .bus_address, .site, .workdir,
                 .https_offline() (a context manager during which the hosted
                 address refuses connections), .env(home=..., backend=...),
                 .wayland_display() (the compositor's socket, started on first use).
backend          "x11", or the backend of this run of a `backends`-marked test.
compositor       under Wayland, the compositor of the test's shells: "weston", or
                 "sway" for a test marked `user_input` (as `@INPUT_BACKENDS` does).
shell_binary     (session) Path of the shell under test.
fixture_server   the `FixtureSite`; routes and the request log are reset after
                 each test. Main calls:
                   fixture_server.route("/x", "<html>...", headers={...}, host=None)
                   fixture_server.route("/x", lambda request: Response(...))
                   fixture_server.alias("/", "/fixtures/plain.html")  # file + its _headers.json rules
                   fixture_server.wait_for("/api/beacon", where=lambda r: r.query["name"] == "x")
                   fixture_server.requests("/path")
                 Pages can signal the test with fetch('/api/beacon?name=...').
                 Static headers per path live in webapp/_headers.json.
data_home        a fresh XDG_DATA_HOME for this test (the shell keeps its web data
                 in data_home / "fr.trellune.desktop").
process_group    the test's `ProcessGroup`; everything the fixtures start joins it
                 and the whole group is ended when the test ends, whatever happened.
launch_shell     a `ShellLauncher` for direct starts, under the test's backend:
                   s = launch_shell.launch()                   # env of the sandbox
                   s = launch_shell.launch(display=None)       # no display to open
                   s = launch_shell.launch(extra={"VAR": "1"})
                   s.wait_window() -> XWindow; s.request_close() (WM_DELETE_WINDOW);
                   s.wait_exit(timeout) -> status; s.stderr(); s.alive(); s.windows()
                 (the window calls are X11 only).
shell            a shell already started directly, its window mapped (ShellProcess).
XWindow          .title(), .min_size(), .icons(), .xwininfo() -> Geometry,
                 .xprop("_NET_WM_NAME"), .request_close(), .key("ctrl+plus").
driver           a selenium WebDriver session whose browser is the shell (started
                 by WebKitWebDriver with TRELLUNE_WEBVIEW_AUTOMATION=true), on the
                 hosted page once it has loaded. Use driver.execute_async_script
                 to run code in the page. driver.shell is a `DrivenShell` with the
                 shell's .pid, .backend, .alive() and, under X11, .window() (its X window);
                 driver.log is the file that gets the driver's and the shell's output.
driver_env       extra environment of the shell that `driver` starts ({}); a test
                 file overrides this fixture to change it.
start_webdriver  a function(automation=True, extra=None) -> (process, port) that starts
                 another WebKitWebDriver in the test's group, under the test's backend;
                 pair it with tools/sandbox's webdriver_session(port, shell_binary).

When a test fails, the standard error of every shell it started directly is
added to the report.
"""

from __future__ import annotations

import os
import sys
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import (  # noqa: E402
    BACKENDS, HOSTED_URL, ProcessGroup, Sandbox, SandboxError, ShellLauncher, input_for,
    start_webdriver as _start_wd, toplevels_of, wait_hosted_page, webdriver_session)

_SANDBOX_KEY = pytest.StashKey[Sandbox]()


def wait_for(probe, what, timeout: float = 10.0):
    """Polls `probe` until it answers something true, which it hands back.
    `what` names the awaited state, or is a function that words the failure
    when it is called at the timeout."""
    deadline = time.monotonic() + timeout
    value = probe()
    while not value and time.monotonic() < deadline:
        time.sleep(0.05)
        value = probe()
    assert value, what() if callable(what) else f"timed out waiting for {what}"
    return value

# Runs a test under X11 and under Wayland.
BOTH_BACKENDS = pytest.mark.backends("x11", "wayland")


def INPUT_BACKENDS(test):  # noqa: N802 (a decorator, named as the marks are)
    """Runs a test that types and clicks under X11 and under Wayland, there
    in the compositor that takes virtual input (sway)."""
    return BOTH_BACKENDS(pytest.mark.user_input(test))


# What differs between the backends, as the tests see it. `global_positions`:
# under Wayland a client has no global coordinates, so every position it
# reads of its own window is 0, 0. `input`: under X11 the tests press keys and
# move and click the pointer (xdotool); weston's headless backend has no input
# devices at all, so nothing can be typed or clicked, the pointer position
# reads 0, 0 and no window has the keyboard focus.
DISPLAY_FACTS = {
    "x11": {"global_positions": True, "input": True},
    "wayland": {"global_positions": False, "input": False},
}


def pytest_addoption(parser):
    parser.addoption("--shell", default=os.environ.get("TRELLUNE_SHELL",
                                                       str(ROOT / "build" / "trellune")),
                     help="path of the built shell (default: $TRELLUNE_SHELL or build/trellune)")
    parser.addoption("--packages", default=os.environ.get("TRELLUNE_PACKAGES"),
                     help="folder of the built packages (default: $TRELLUNE_PACKAGES or packages/ "
                          "beside the shell)")
    parser.addoption("--package-root", default=os.environ.get("TRELLUNE_PACKAGE_ROOT"),
                     help="folder of tools/package_root.py (default: $TRELLUNE_PACKAGE_ROOT or "
                          "package-root/ beside the shell)")


def pytest_configure(config):
    config.addinivalue_line("markers", "backends(*names): run the test once under each display "
                            "backend named (x11, wayland); unmarked tests run under x11")
    config.addinivalue_line("markers", "user_input: the test types and clicks; under Wayland its "
                            "shell runs in sway, whose seat takes virtual input")
    # The namespaces must be entered while the process is still single-threaded,
    # so before any fixture (the fixture site starts threads).
    if config.option.collectonly or config.option.help:
        return
    try:
        config.stash[_SANDBOX_KEY] = Sandbox().enter()
    except SandboxError as error:
        raise pytest.UsageError(str(error)) from None


def pytest_unconfigure(config):
    sandbox = config.stash.get(_SANDBOX_KEY, None)
    if sandbox:
        sandbox.close()


def pytest_generate_tests(metafunc):
    marker = metafunc.definition.get_closest_marker("backends")
    if marker is None:
        return
    unknown = [name for name in marker.args if name not in BACKENDS]
    if unknown or not marker.args:
        raise pytest.UsageError(f"{metafunc.definition.nodeid}: backends() takes names of {BACKENDS}, "
                                f"got {marker.args}")
    if "backend" not in metafunc.fixturenames:
        raise pytest.UsageError(f"{metafunc.definition.nodeid} is marked with backends() but starts "
                                "no shell (it uses none of backend, driver, launch_shell, start_webdriver)")
    metafunc.parametrize("backend", marker.args, indirect=True)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.failed:
        for launcher in getattr(item, "_trellune_launchers", []):
            for index, shell in enumerate(launcher.launched):
                report.sections.append((f"shell #{index} (pid {shell.pid}) stderr",
                                        shell.stderr()[-6000:]))


@pytest.fixture(scope="session")
def sandbox(pytestconfig) -> Sandbox:
    return pytestconfig.stash[_SANDBOX_KEY]


@pytest.fixture(scope="session")
def shell_binary(pytestconfig) -> Path:
    binary = Path(pytestconfig.getoption("--shell")).resolve()
    if not os.access(binary, os.X_OK):
        pytest.fail(f"the shell binary {binary} does not exist; build it first", pytrace=False)
    return binary


@pytest.fixture
def backend(request) -> str:
    return getattr(request, "param", "x11")


@pytest.fixture
def fixture_server(sandbox):
    yield sandbox.site
    sandbox.site.reset()


@pytest.fixture
def data_home(sandbox) -> Path:
    return sandbox.new_home("data")


@pytest.fixture
def process_group():
    group = ProcessGroup()
    yield group
    group.close()


@pytest.fixture
def logdir(sandbox, request) -> Path:
    path = sandbox.workdir / "logs" / request.node.name.replace("/", "_")
    path.mkdir(parents=True, exist_ok=True)
    return path


@pytest.fixture
def compositor(request) -> str:
    """The compositor of the test's shells under Wayland."""
    return "sway" if request.node.get_closest_marker("user_input") else "weston"


@pytest.fixture
def launch_shell(sandbox, process_group, shell_binary, logdir, data_home, request,
                 fixture_server, backend, compositor) -> ShellLauncher:
    launcher = ShellLauncher(sandbox, process_group, shell_binary, logdir, data_home, backend, compositor)
    request.node._trellune_launchers = getattr(request.node, "_trellune_launchers", []) + [launcher]
    return launcher


@pytest.fixture
def shell(launch_shell):
    started = launch_shell.launch()
    started.wait_window()
    return started


class DrivenShell:
    """The shell process that WebKitWebDriver started for a session.

    Its windows can be looked at from outside under X11 only."""

    def __init__(self, display: str, pid: int, backend: str = "x11"):
        self.display = display
        self.pid = pid
        self.backend = backend

    def alive(self) -> bool:
        try:
            state = Path(f"/proc/{self.pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            return False
        return state not in ("Z", "X")

    def windows(self):
        if self.backend != "x11":
            raise RuntimeError(f"windows() looks at X windows; this shell runs under {self.backend}")
        return toplevels_of(self.display, self.pid)

    def window(self, timeout: float = 10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows()
            if found:
                return found[0]
            time.sleep(0.05)
        raise TimeoutError(f"the driven shell (pid {self.pid}) shows no window")


def browser_of(driver_pid: int) -> int:
    """The process WebKitWebDriver started for its session (its only child)."""
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            fields = Path(entry.path, "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == driver_pid and fields[0] != "Z":
            return int(entry.name)
    raise LookupError(f"WebKitWebDriver (pid {driver_pid}) has no running child")


@pytest.fixture
def start_webdriver(sandbox, process_group, logdir, backend):
    home = sandbox.new_home()

    def start(automation: bool = True, extra: dict | None = None):
        env = sandbox.env(home=home, data_home=home / "data", backend=backend, automation=automation,
                          extra=extra)
        return _start_wd(sandbox, process_group, env=env, logdir=logdir)

    return start


@pytest.fixture
def driver_env() -> dict:
    """Extra environment of the shell that `driver` starts; a test file may
    override this fixture."""
    return {}


@pytest.fixture
def driver(sandbox, shell_binary, start_webdriver, fixture_server, backend, driver_env, logdir):
    process, port = start_webdriver(automation=True, extra=driver_env)
    session = webdriver_session(port, shell_binary)
    try:
        wait_hosted_page(session)
        session.shell = DrivenShell(sandbox.display, browser_of(process.pid), backend)
        session.log = logdir / f"webdriver-{port}.log"
        yield session
    finally:
        try:
            session.quit()
        except Exception:  # the shell may already be gone; the group ends it anyway
            pass


__all__ = ["BOTH_BACKENDS", "DISPLAY_FACTS", "HOSTED_URL", "INPUT_BACKENDS", "browser_of", "input_for"]
