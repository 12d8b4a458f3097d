"""The desktop portal's file chooser, as far as the shell's save dialog uses
it, for the end-to-end tests.

    file_chooser_portal.py LOG

Owns org.freedesktop.portal.Desktop on the session bus and implements SaveFile
of org.freedesktop.portal.FileChooser (version 3), and the proxy resolver
that GLib asks through the portal under the same switch (always direct). Each call is appended to LOG
as one JSON line: the parent window, the title and the options that name the
proposal (current_name, current_folder, current_file, modal). It is then
answered through its Request object with the next line read from standard
input: "cancel" answers response 1 (the user cancelled), any other line is the
URI of the chosen file (response 0). A call waits until its answer arrives;
answers may also come first and wait for their call. Prints "ready" once it
owns the name.
"""

from __future__ import annotations

import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_service import connect, export  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.FileChooser"
XML = f"""<node><interface name="{INTERFACE}">
  <method name="SaveFile">
    <arg type="s" name="parent_window" direction="in"/><arg type="s" name="title" direction="in"/>
    <arg type="a{{sv}}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface></node>"""
# GLib resolves proxies through the portal too when GTK_USE_PORTAL is set:
# every address goes direct.
PROXY_XML = """<node><interface name="org.freedesktop.portal.ProxyResolver">
  <method name="Lookup"><arg type="s" name="uri" direction="in"/><arg type="as" direction="out"/></method>
  <property name="version" type="u" access="read"/>
</interface></node>"""
# Byte-string options carry a path ending in NUL.
PATH_OPTIONS = ("current_folder", "current_file")


def request_path(sender: str, token: str) -> str:
    """The Request object's path that a caller expects for its handle_token."""
    return f"{PATH}/request/{sender.lstrip(':').replace('.', '_')}/{token}"


def main() -> int:
    log_path = sys.argv[1]
    connection = connect(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    waiting_calls: list[tuple[str, str]] = []  # (sender, request path)
    answers: list[str] = []

    def settle():
        while waiting_calls and answers:
            (sender, handle), answer = waiting_calls.pop(0), answers.pop(0)
            if answer == "cancel":
                # An empty list of files: the toolkit (GTK 3.24.38) reads
                # "uris" even from a cancel, and crashes now and then on an
                # answer that lacks it.
                response, results = 1, {"uris": GLib.Variant("as", [])}
            else:
                response, results = 0, {"uris": GLib.Variant("as", [answer])}
            connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                                   GLib.Variant("(ua{sv})", (response, results)))
            connection.flush_sync(None)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        parent, title, options = parameters.unpack()
        record = {"parent_window": parent, "title": title}
        for key in ("current_name", "modal", *PATH_OPTIONS):
            if key in options:
                value = options[key]
                if key in PATH_OPTIONS:
                    value = bytes(value).rstrip(b"\0").decode(errors="replace")
                record[key] = value
        with open(log_path, "a") as log:
            log.write(json.dumps(record) + "\n")
        handle = request_path(sender, options.get("handle_token", f"t{len(waiting_calls)}"))
        invocation.return_value(GLib.Variant("(o)", (handle,)))

        waiting_calls.append((sender, handle))
        settle()

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 3) if name == "version" else None

    def on_proxy_call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(as)", (["direct://"],)))

    connection.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(PROXY_XML).interfaces[0], on_proxy_call,
                               lambda *args: GLib.Variant("u", 1), None)
    if not export(connection, XML, PATH, on_call, NAME, get_property):
        return 1

    pending = bytearray()

    def on_input(channel, condition):
        # Read from the descriptor itself: lines that come together must not
        # wait in a buffer that the watch cannot see.
        chunk = os.read(sys.stdin.fileno(), 4096)
        if not chunk:
            loop.quit()
            return False
        pending.extend(chunk)
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            answers.append(line.decode().strip())
        settle()
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
