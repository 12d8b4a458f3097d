"""Looks at a process's top-level X windows from outside, like a window manager would."""

from __future__ import annotations

import re
import subprocess
import time
from dataclasses import dataclass

from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol


@dataclass
class Geometry:
    x: int
    y: int
    width: int
    height: int


class XWindow:
    """One top-level window on `display_name`, with the queries the tests need."""

    def __init__(self, display_name: str, window_id: int):
        self.display_name = display_name
        self.id = window_id

    def _with_window(self, fn):
        d = xdisplay.Display(self.display_name)
        try:
            return fn(d, d.create_resource_object("window", self.id))
        finally:
            d.close()

    def xprop(self, *names: str) -> str:
        """The text `xprop` prints for these properties."""
        return subprocess.run(["xprop", "-display", self.display_name, "-id", str(self.id), *names],
                              capture_output=True, text=True, check=True, timeout=10).stdout

    def xwininfo(self) -> Geometry:
        out = subprocess.run(["xwininfo", "-display", self.display_name, "-id", str(self.id)],
                             capture_output=True, text=True, check=True, timeout=10).stdout

        def value(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))

        return Geometry(value("Absolute upper-left X"), value("Absolute upper-left Y"),
                        value("Width"), value("Height"))

    def title(self) -> str:
        def read(d, w):
            prop = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
            return prop.value.decode() if prop else ""
        return self._with_window(read)

    def min_size(self) -> tuple[int, int]:
        """Minimum size from WM_NORMAL_HINTS (0, 0 when the hint is absent)."""
        def read(d, w):
            hints = w.get_wm_normal_hints()
            if hints is None or not hints.flags & 16:  # PMinSize
                return (0, 0)
            return (hints.min_width, hints.min_height)
        return self._with_window(read)

    def icons(self) -> list[tuple[int, int, list[int]]]:
        """The images of _NET_WM_ICON as (width, height, ARGB pixels, row by row)."""
        def read(d, w):
            prop = w.get_full_property(d.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
            data = list(prop.value) if prop else []
            images = []
            while len(data) >= 2:
                width, height = data[0], data[1]
                images.append((width, height, data[2:2 + width * height]))
                data = data[2 + width * height:]
            return images
        return self._with_window(read)

    def request_close(self):
        """Sends the WM_DELETE_WINDOW message a window manager sends for the close button."""
        def send(d, w):
            protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            w.send_event(event, event_mask=0)
            d.sync()
        self._with_window(send)

    def pixels(self, x: int, y: int, width: int, height: int = 1) -> list[tuple[int, int, int]]:
        """The red, green and blue of each pixel of a rectangle of this
        window's area as the screen shows it (whatever lies on top included),
        row by row."""
        def read(d, w):
            root = d.screen().root
            origin = w.translate_coords(root, 0, 0)
            data = root.get_image(x - origin.x, y - origin.y, width, height, X.ZPixmap, 0xFFFFFFFF).data
            # 32 bits a pixel: blue, green, red, unused.
            return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]
        return self._with_window(read)

    def set_fullscreen(self, on: bool):
        """Asks the window manager to put the window in or out of full screen,
        as its own controls (a pager, a key of its own) do: the EWMH request."""
        def send(d, w):
            state = d.intern_atom("_NET_WM_STATE")
            fullscreen = d.intern_atom("_NET_WM_STATE_FULLSCREEN")
            event = protocol.event.ClientMessage(window=w, client_type=state,
                                                 data=(32, [1 if on else 0, fullscreen, 0, 1, 0]))
            d.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
            d.sync()
        self._with_window(send)

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.id)],
                       env={"DISPLAY": self.display_name}, check=True, timeout=10)

    def key(self, *keys: str):
        """Types keys with XTEST while this window has the focus (xdotool key names)."""
        self.focus()
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys],
                       env={"DISPLAY": self.display_name}, check=True, timeout=10)


def toplevels_of(display_name: str, pid: int) -> list[XWindow]:
    """Mapped top-level windows whose _NET_WM_PID is `pid` (inside their
    window manager frames, when a window manager runs)."""
    d = xdisplay.Display(display_name)
    try:
        pid_atom = d.intern_atom("_NET_WM_PID")
        found = []

        def visit(w, depth):
            try:
                if w.get_attributes().map_state != X.IsViewable:
                    return
                prop = w.get_full_property(pid_atom, Xatom.CARDINAL)
                if prop and prop.value and prop.value[0] == pid:
                    found.append(XWindow(display_name, w.id))
                    return
                # A window manager puts each client window inside a frame.
                if depth < 2:
                    for child in w.query_tree().children:
                        visit(child, depth + 1)
            except xerror.XError:
                return  # gone while we looked

        for w in d.screen().root.query_tree().children:
            visit(w, 0)
        return found
    finally:
        d.close()


def wait_for_toplevel(display_name: str, pid: int, timeout: float = 20.0,
                      alive=lambda: True) -> XWindow:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        windows = toplevels_of(display_name, pid)
        if windows:
            return windows[0]
        if not alive():
            raise RuntimeError(f"process {pid} ended before it showed a window")
        time.sleep(0.05)
    raise TimeoutError(f"process {pid} showed no window within {timeout}s")


def screenshot(display_name: str, path: str):
    """Saves the whole screen as an image (ImageMagick's import)."""
    subprocess.run(["import", "-display", display_name, "-window", "root", path],
                   check=True, timeout=30, capture_output=True)


def painted(window_id: int, display: str) -> bool:
    """Whether the window shows more than one flat colour."""
    grab = subprocess.run(["import", "-display", display, "-window", str(window_id), "png:-"],
                          capture_output=True)
    if grab.returncode != 0:
        return False
    spread = subprocess.run(["convert", "png:-", "-format", "%[fx:standard_deviation]", "info:"],
                            input=grab.stdout, capture_output=True)
    try:
        return float(spread.stdout.decode().strip() or 0) > 0.02
    except ValueError:
        return False
