"""Keys and clicks given to the shell's window as a user gives them: through
XTEST under X11 (xdotool), through the compositor's seat under Wayland (wtype's
virtual keyboard, and the pointer that sway's IPC moves and clicks).

Both kinds take the same key names (xdotool's: "ctrl+shift+r", "F5",
"alt+Left", "Escape", a letter) and the same X button numbers (8 is the back
button)."""

from __future__ import annotations

import json
import subprocess
import time

from .xwindow import XWindow

# xdotool's modifier names as wtype names them.
_WTYPE_MODIFIERS = {"ctrl": "ctrl", "shift": "shift", "alt": "alt", "super": "logo"}


class XInput:
    """Keys and the pointer on one X window, which gets the focus first."""

    def __init__(self, window: XWindow):
        self.window = window

    def _xdotool(self, *args: str):
        subprocess.run(["xdotool", *args], env={"DISPLAY": self.window.display_name}, check=True, timeout=10)

    def key(self, *keys: str):
        self.window.key(*keys)

    def type(self, text: str):
        self._xdotool("type", "--delay", "50", text)

    def click(self, button: int, at: tuple[int, int] | None = None):
        """Clicks `button`, first moving the pointer to `at` in the window when given."""
        if at is not None:
            geometry = self.window.xwininfo()
            self._xdotool("mousemove", str(geometry.x + at[0]), str(geometry.y + at[1]))
        self._xdotool("click", str(button))

    def leave_fullscreen(self):
        """Takes the window out of full screen as the window manager's own control does."""
        self.window.set_fullscreen(False)

    def request_close(self):
        """Asks the window to close, as its title bar's close button does."""
        self.window.request_close()


class WaylandInput:
    """Keys and the pointer on the focused window of the sandbox's sway (the
    shell's, once it has mapped it: the compositor focuses a new window).
    `env` reaches the compositor (`Sandbox.input_env()`); `pid` is the shell's."""

    def __init__(self, env: dict, pid: int):
        self.env = env
        self.pid = pid

    def _run(self, *args: str) -> str:
        return subprocess.run(args, env=self.env, check=True, timeout=10, capture_output=True, text=True).stdout

    def _shell_windows(self) -> list[dict]:
        """The compositor's nodes of the shell's windows."""
        found, todo = [], [json.loads(self._run("swaymsg", "-t", "get_tree", "--raw"))]
        while todo:
            node = todo.pop()
            if node.get("pid") == self.pid:
                found.append(node)
            todo += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def focused(self) -> bool:
        """Whether the compositor's focused window is one of the shell's."""
        return any(node.get("focused") for node in self._shell_windows())

    def titles(self) -> list[str]:
        """The titles of the shell's windows the compositor has mapped."""
        return [node.get("name") or "" for node in self._shell_windows()]

    def wait_focus(self, timeout: float = 20.0):
        """Waits until one of the shell's windows has the keyboard and the pointer."""
        deadline = time.monotonic() + timeout
        while not self.focused():
            if time.monotonic() > deadline:
                raise AssertionError(f"no window of the shell (pid {self.pid}) got the focus in {timeout}s:\n"
                                     f"{self._run('swaymsg', '-t', 'get_tree')[-4000:]}")
            time.sleep(0.05)

    def key(self, *keys: str):
        self.wait_focus()
        args = []
        for chord in keys:
            *modifiers, name = chord.split("+")
            modifiers = [_WTYPE_MODIFIERS[m.lower()] for m in modifiers]
            for m in modifiers:
                args += ["-M", m]
            args += ["-k", name]
            for m in reversed(modifiers):
                args += ["-m", m]
        self._run("wtype", *args)

    def type(self, text: str):
        self.wait_focus()
        self._run("wtype", "-d", "50", text)

    def click(self, button: int, at: tuple[int, int] | None = None):
        """Clicks `button`, first moving the pointer to `at` in the window when
        given (the window fills the output from 0, 0)."""
        self.wait_focus()
        if at is not None:
            self._run("swaymsg", "seat", "seat0", "cursor", "set", str(at[0]), str(at[1]))
        self._run("swaymsg", "seat", "seat0", "cursor", "press", f"button{button}")
        self._run("swaymsg", "seat", "seat0", "cursor", "release", f"button{button}")

    def leave_fullscreen(self):
        """Takes the window out of full screen as the compositor's own control does."""
        self._run("swaymsg", f"[pid={self.pid}]", "fullscreen", "disable")

    def request_close(self):
        """Asks the shell's windows the compositor has mapped to close, as a
        window's close control does (the compositor's close request)."""
        self.wait_focus()
        self._run("swaymsg", f"[pid={self.pid}]", "kill")


def input_for(shell, sandbox):
    """The input of a directly started shell's window, for its backend."""
    if shell.backend == "x11":
        return XInput(shell.wait_window())
    env = sandbox.input_env()
    if shell.env.get("XDG_RUNTIME_DIR") != env["XDG_RUNTIME_DIR"]:
        raise RuntimeError("this shell runs in weston, which takes no input; mark the test user_input "
                           "to run it in sway")
    user = WaylandInput(env, shell.pid)
    user.wait_focus()
    return user
