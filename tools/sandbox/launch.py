"""Starting the shell in the sandbox: directly, or under WebDriver."""

from __future__ import annotations

import subprocess
import time
from pathlib import Path
from typing import Optional

from .sandbox import ProcessGroup, Sandbox, free_port, wait_port, HOSTED_URL
from .xwindow import XWindow, wait_for_toplevel, toplevels_of


class ShellProcess:
    """One directly started shell: its process, its output and its window.

    The window queries look at X windows; under Wayland (`backend`) a client
    cannot see another's windows, and they refuse."""

    def __init__(self, sandbox: Sandbox, group: ProcessGroup, binary: Path, env: dict,
                 logdir: Path, args: Optional[list[str]] = None, backend: str = "x11"):
        self.sandbox = sandbox
        self.env = env
        self.backend = backend
        logdir.mkdir(parents=True, exist_ok=True)
        stamp = f"{time.monotonic_ns()}"
        self.stdout_path = logdir / f"shell-{stamp}.out"
        self.stderr_path = logdir / f"shell-{stamp}.err"
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.proc = group.spawn([str(binary), *(args or [])], env=env,
                                stdout=self._out, stderr=self._err)
        self.pid = self.proc.pid
        self._window: Optional[XWindow] = None

    @property
    def display(self) -> str:
        return self.env.get("DISPLAY", "")

    def alive(self) -> bool:
        return self.proc.poll() is None

    def _x11_only(self, what: str):
        if self.backend != "x11":
            raise RuntimeError(f"{what} looks at X windows; this shell runs under {self.backend}")

    def wait_window(self, timeout: float = 20.0) -> XWindow:
        """The shell's top-level window, once it is mapped."""
        self._x11_only("wait_window")
        if self._window is None:
            self._window = wait_for_toplevel(self.display, self.pid, timeout, self.alive)
        return self._window

    def windows(self) -> list[XWindow]:
        self._x11_only("windows")
        return toplevels_of(self.display, self.pid)

    @property
    def window(self) -> XWindow:
        return self.wait_window()

    def request_close(self):
        self.wait_window().request_close()

    def wait_exit(self, timeout: float = 20.0) -> int:
        """The exit status; fails the test if the shell is still running after `timeout`."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the shell (pid {self.pid}) still runs after {timeout}s; "
                                 f"stderr:\n{self.stderr()}") from None

    def stderr(self) -> str:
        self._err.flush()
        return self.stderr_path.read_text(errors="replace")

    def stdout(self) -> str:
        self._out.flush()
        return self.stdout_path.read_text(errors="replace")


class ShellLauncher:
    """Starts shells for one test, all in that test's process group, under
    `backend` ("x11" or "wayland") unless a launch names another; under
    Wayland in `compositor`'s session."""

    def __init__(self, sandbox: Sandbox, group: ProcessGroup, binary: Path, logdir: Path,
                 data_home: Path, backend: str = "x11", compositor: str = "weston"):
        self.sandbox = sandbox
        self.backend = backend
        self.compositor = compositor  # under Wayland: weston, or sway for typing and clicking
        self.group = group
        self.binary = Path(binary)
        self.logdir = logdir
        self.data_home = data_home
        self.home = sandbox.new_home()
        self.launched: list[ShellProcess] = []

    def env(self, *, display: Optional[str] = "", automation: bool = False,
            extra: Optional[dict] = None, data_home: Optional[Path] = None,
            backend: Optional[str] = None) -> dict:
        return self.sandbox.env(home=self.home, data_home=data_home or self.data_home,
                                display=display, backend=backend or self.backend,
                                automation=automation, extra=extra, compositor=self.compositor)

    def launch(self, *, env: Optional[dict] = None, args: Optional[list[str]] = None,
               binary: Optional[Path] = None, **env_options) -> ShellProcess:
        """Starts the shell (or `binary`, for instance a test build of it).

        `env_options` go to `env()` (display=None leaves it without a display,
        backend="wayland" starts it under the sandbox's compositor)."""
        backend = env_options.get("backend") or self.backend
        shell = ShellProcess(self.sandbox, self.group, Path(binary or self.binary),
                             env if env is not None else self.env(**env_options),
                             self.logdir, args, backend=backend)
        self.launched.append(shell)
        return shell


def start_webdriver(sandbox: Sandbox, group: ProcessGroup, *, env: dict,
                    logdir: Path, prefix: tuple[str, ...] = ()) -> tuple[subprocess.Popen, int]:
    """Starts WebKitWebDriver in the group (after the command `prefix`, when
    given); returns (process, port)."""
    port = free_port()
    logdir.mkdir(parents=True, exist_ok=True)
    log = open(logdir / f"webdriver-{port}.log", "wb")
    proc = group.spawn([*prefix, "WebKitWebDriver", f"--port={port}"], env=env, stdout=log, stderr=log)
    wait_port(port)
    return proc, port


def webdriver_session(port: int, binary: Path, *, timeout: float = 90.0,
                      request_timeout: Optional[float] = None):
    """A selenium session whose browser is `binary` (the capability webkitgtk:browserOptions).

    `timeout` bounds each script and page load: generous, since a busy machine
    can take many seconds for what takes one on a quiet one. `request_timeout`
    bounds every HTTP request to the driver, session creation included (by
    default they wait as long as the driver takes)."""
    from selenium import webdriver
    from selenium.webdriver.common.options import ArgOptions
    from selenium.webdriver.remote.remote_connection import RemoteConnection

    class _Connection(RemoteConnection):
        _timeout = request_timeout if request_timeout is not None else RemoteConnection._timeout

    class _Options(ArgOptions):
        # No browserName: the driver would compare it with the binary's own name.
        @property
        def default_capabilities(self):
            return {}

    options = _Options()
    options.set_capability("webkitgtk:browserOptions", {"binary": str(binary), "args": []})
    driver = webdriver.Remote(command_executor=_Connection(f"http://127.0.0.1:{port}"),
                              options=options)
    driver.set_script_timeout(timeout)
    driver.set_page_load_timeout(timeout)
    return driver


# A page has settled once it has finished loading and, on the demo page, once
# its own start-up calls on the bridge are answered: each fills one row of its
# bridge panel, which shows "…" until then. A test's own calls, and what it
# records of them, then start on a quiet page.
PAGE_SETTLED = ("document.readyState === 'complete' && "
                "![...document.querySelectorAll('#bridge dd')].some((row) => row.textContent === '\\u2026')")


def wait_page_settled(driver, url: Optional[str] = None, timeout: float = 60.0):
    """Waits until the driven page (at `url` when given) has settled (`PAGE_SETTLED`)."""
    deadline = time.monotonic() + timeout
    state = None
    while time.monotonic() < deadline:
        try:
            state = driver.execute_script(f"return [location.href, {PAGE_SETTLED}]")
        except Exception as exc:  # the page may still be between documents
            state = repr(exc)
        if isinstance(state, list) and state[1] and (url is None or state[0] == url):
            return
        time.sleep(0.05)
    raise TimeoutError(f"the page did not settle within {timeout}s (last: {state})")


def wait_hosted_page(driver, timeout: float = 60.0, url: str = HOSTED_URL):
    """Waits until the driven page is the hosted address and has settled."""
    wait_page_settled(driver, url, timeout)
