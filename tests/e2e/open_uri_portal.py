"""The desktop portal's OpenURI, recording what it is asked to open, for the
end-to-end tests.

    open_uri_portal.py LOG

Owns org.freedesktop.portal.Desktop on the session bus and implements OpenURI
of org.freedesktop.portal.OpenURI: each call is appended to LOG as one JSON
line (the parent window, the URI and the names of the options) and answered
with a Request handle; nothing is opened. Prints "ready" once it owns the
name.
"""

from __future__ import annotations

import json
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_service import connect, serve  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.OpenURI"
XML = f"""<node><interface name="{INTERFACE}">
  <method name="OpenURI">
    <arg type="s" name="parent_window" direction="in"/><arg type="s" name="uri" direction="in"/>
    <arg type="a{{sv}}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
  </method>
  <property name="version" type="u" access="read"/>
</interface></node>"""


def main() -> int:
    log_path = sys.argv[1]
    connection = connect(os.environ["DBUS_SESSION_BUS_ADDRESS"])
    calls = [0]

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        parent, uri, options = parameters.unpack()
        with open(log_path, "a") as log:
            log.write(json.dumps({"parent_window": parent, "uri": uri, "options": sorted(options)}) + "\n")
        calls[0] += 1
        handle = f"{PATH}/request/{sender.lstrip(':').replace('.', '_')}/t{calls[0]}"
        invocation.return_value(GLib.Variant("(o)", (handle,)))

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 4) if name == "version" else None

    return serve(connection, XML, PATH, on_call, NAME, get_property)


if __name__ == "__main__":
    sys.exit(main())
