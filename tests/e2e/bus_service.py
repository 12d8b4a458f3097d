"""What the end-to-end tests' small D-Bus services share: the connection to
a bus and the export of one object under a well-known name."""

from __future__ import annotations

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def connect(address: str) -> Gio.DBusConnection:
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def export(connection: Gio.DBusConnection, xml: str, path: str, on_call, name: str,
           get_property=None) -> bool:
    """Exports the first interface of `xml` at `path` (its properties read
    through `get_property`, if given) and takes `name` (replacing nobody);
    False, with a line on standard error, when the name is taken."""
    info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
    connection.register_object(path, info, on_call, get_property, None)
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "RequestName", GLib.Variant("(su)", (name, 4)), None,
                                 Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        print(f"could not own {name}", file=sys.stderr)
        return False
    return True


def serve(connection: Gio.DBusConnection, xml: str, path: str, on_call, name: str, get_property=None) -> int:
    """Exports the object as `export` does, prints "ready" and answers calls
    until the process ends; 1 when the name is taken."""
    if not export(connection, xml, path, on_call, name, get_property):
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0
