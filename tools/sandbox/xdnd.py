"""A file drag from outside, as a file manager would make it: an X client that
speaks the drag-and-drop protocol as the source and offers a text/uri-list."""

from __future__ import annotations

import time
from urllib.parse import quote

from Xlib import X, Xatom, display as xdisplay, protocol

XDND_VERSION = 5


class FileDrag:
    """Drags `paths` over the top-level window `target_id` on `display_name`."""

    def __init__(self, display_name: str, target_id: int, paths: list[str]):
        self.d = xdisplay.Display(display_name)
        self.target = self.d.create_resource_object("window", target_id)
        self.uri_list = "".join(f"file://{quote(p)}\r\n" for p in paths).encode()
        root = self.d.screen().root
        self.source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput,
                                         event_mask=X.PropertyChangeMask)
        self.atom = {name: self.d.intern_atom(name) for name in (
            "XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
            "XdndDrop", "XdndFinished", "XdndActionCopy", "text/uri-list")}
        self.source.set_selection_owner(self.atom["XdndSelection"], X.CurrentTime)
        self.accepted = False
        self.finished = False
        self.d.sync()

    def close(self):
        self.source.destroy()
        self.d.close()

    def _send(self, name: str, data: list[int]):
        event = protocol.event.ClientMessage(window=self.target, client_type=self.atom[name],
                                             data=(32, (data + [0] * 5)[:5]))
        self.target.send_event(event, event_mask=0)
        self.d.flush()

    def _origin(self) -> tuple[int, int]:
        coords = self.target.translate_coords(self.d.screen().root, 0, 0)
        return -coords.x, -coords.y

    def pump(self, seconds: float = 0.5, until=None):
        """Handles replies and selection requests for up to `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self.d.pending_events():
                event = self.d.next_event()
                if event.type == X.SelectionRequest:
                    self._answer(event)
                elif event.type == X.ClientMessage:
                    if event.client_type == self.atom["XdndStatus"]:
                        self.accepted = bool(event.data[1][1] & 1)
                    elif event.client_type == self.atom["XdndFinished"]:
                        self.finished = True
            if until is not None and until():
                return True
            time.sleep(0.01)
        return until() if until is not None else True

    def _answer(self, request):
        prop = request.property or request.target
        if request.target == self.atom["text/uri-list"]:
            request.requestor.change_property(prop, request.target, 8, self.uri_list)
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(time=request.time, requestor=request.requestor,
                                                selection=request.selection, target=request.target,
                                                property=prop)
        request.requestor.send_event(notify)
        self.d.flush()

    def enter(self):
        self._send("XdndEnter", [self.source.id, XDND_VERSION << 24, self.atom["text/uri-list"]])

    def move(self, x: int, y: int):
        """Moves the pointer of the drag to (x, y) inside the target window."""
        ox, oy = self._origin()
        self._send("XdndPosition", [self.source.id, 0, ((ox + x) << 16) | (oy + y), X.CurrentTime,
                                    self.atom["XdndActionCopy"]])

    def drop(self):
        self._send("XdndDrop", [self.source.id, 0, X.CurrentTime])

    def leave(self):
        self._send("XdndLeave", [self.source.id, 0])
