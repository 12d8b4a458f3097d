"""A keyboard and a pointer for a headless compositor that has no input devices.

A headless compositor's seat offers its clients a keyboard or a pointer
only while some input device is attached to it, and wtype's virtual keyboard
lives only for the keys of one call: a client that learns of the keyboard as
the keys arrive may miss them, and with no pointer at all the compositor's
own pointer commands (`swaymsg seat seat0 cursor ...`) reach no client. Run
as a program (`python3 virtual_seat.py`, with WAYLAND_DISPLAY and
XDG_RUNTIME_DIR naming the compositor), this attaches one virtual keyboard
and one virtual pointer to the compositor's seat, prints "ready" once the
compositor has them, and holds them until its standard input ends, so that
every client has both from its start.

It speaks the Wayland wire protocol itself (the virtual-keyboard and the
wlroots virtual-pointer extensions), so it needs no client library.
"""

from __future__ import annotations

import array
import ctypes
import os
import socket
import struct
import sys


class Connection:
    """A Wayland client connection with just enough of the wire protocol:
    requests of integer, string, object and new-object arguments, a file
    descriptor beside a request, and the registry's globals."""

    def __init__(self, path: str):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is the display
        self.registry = 0
        self.buffer = b""

    def new_id(self) -> int:
        self.next_id += 1
        return self.next_id - 1

    def request(self, obj: int, opcode: int, *args, fd: int | None = None):
        body = b""
        for arg in args:
            if isinstance(arg, str):
                data = arg.encode() + b"\0"
                body += struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)
            else:
                body += struct.pack("<I", arg & 0xFFFFFFFF)
        message = struct.pack("<II", obj, ((8 + len(body)) << 16) | opcode) + body
        if fd is None:
            self.sock.sendall(message)
        else:
            self.sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", [fd]))])

    def events(self):
        """Reads the next batch of events: (object, opcode, payload)."""
        data = self.sock.recv(65536)
        if not data:
            raise ConnectionError("the compositor closed the connection")
        self.buffer += data
        while len(self.buffer) >= 8:
            obj, word = struct.unpack("<II", self.buffer[:8])
            size = word >> 16
            if len(self.buffer) < size:
                break
            yield obj, word & 0xFFFF, self.buffer[8:size]
            self.buffer = self.buffer[size:]

    def roundtrip(self):
        """Waits until the compositor has handled every request sent so far;
        answers the registry's globals seen meanwhile as {interface: (name, version)}."""
        callback = self.new_id()
        self.request(1, 0, callback)  # wl_display.sync
        globals_ = {}
        while True:
            for obj, opcode, payload in self.events():
                if obj == 1 and opcode == 0:  # wl_display.error
                    raise RuntimeError(f"protocol error: {payload!r}")
                if obj == callback and opcode == 0:
                    return globals_
                if obj == self.registry and opcode == 0:  # wl_registry.global
                    name, length = struct.unpack("<II", payload[:8])
                    interface = payload[8:8 + length - 1].decode()
                    version = struct.unpack("<I", payload[8 + length + (-length % 4):][:4])[0]
                    globals_[interface] = (name, version)

    def bind(self, globals_: dict, interface: str, version: int) -> int:
        if interface not in globals_:
            raise RuntimeError(f"the compositor offers no {interface}")
        name, offered = globals_[interface]
        obj = self.new_id()
        self.request(self.registry, 0, name, interface, min(version, offered), obj)  # wl_registry.bind
        return obj

    def open_registry(self) -> dict:
        self.registry = self.new_id()
        self.request(1, 1, self.registry)  # wl_display.get_registry
        return self.roundtrip()


def keymap_text() -> bytes:
    """The default keymap (the system's rules, layout "us"), compiled by xkbcommon."""
    xkb = ctypes.CDLL("libxkbcommon.so.0")
    xkb.xkb_context_new.restype = ctypes.c_void_p
    xkb.xkb_keymap_new_from_names.restype = ctypes.c_void_p
    xkb.xkb_keymap_new_from_names.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
    xkb.xkb_keymap_get_as_string.restype = ctypes.c_void_p
    xkb.xkb_keymap_get_as_string.argtypes = [ctypes.c_void_p, ctypes.c_int]
    context = xkb.xkb_context_new(0)
    keymap = xkb.xkb_keymap_new_from_names(context, None, 0)
    if not keymap:
        raise RuntimeError("xkbcommon compiled no keymap")
    text = ctypes.string_at(xkb.xkb_keymap_get_as_string(keymap, 1))  # XKB_KEYMAP_FORMAT_TEXT_V1
    return text + b"\0"


def main() -> int:
    runtime, display = os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]
    wl = Connection(os.path.join(runtime, display))
    globals_ = wl.open_registry()
    seat = wl.bind(globals_, "wl_seat", 1)
    pointers = wl.bind(globals_, "zwlr_virtual_pointer_manager_v1", 1)
    keyboards = wl.bind(globals_, "zwp_virtual_keyboard_manager_v1", 1)
    pointer, keyboard = wl.new_id(), wl.new_id()
    wl.request(pointers, 0, seat, pointer)  # create_virtual_pointer
    wl.request(keyboards, 0, seat, keyboard)  # create_virtual_keyboard
    text = keymap_text()
    fd = os.memfd_create("keymap")
    os.write(fd, text)
    wl.request(keyboard, 0, 1, len(text), fd=fd)  # keymap(xkb_v1, fd, size)
    os.close(fd)
    wl.roundtrip()
    print("ready", flush=True)
    sys.stdin.read()
    return 0


if __name__ == "__main__":
    sys.exit(main())
