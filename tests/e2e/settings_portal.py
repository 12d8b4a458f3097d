"""The desktop portal's settings, as far as the shell reads them, for the
end-to-end tests.

    settings_portal.py SCHEME [DELAY_MS]

Owns org.freedesktop.portal.Desktop on the session bus and answers Read of
("org.freedesktop.appearance", "color-scheme") with SCHEME (0 no preference,
1 dark, 2 light), DELAY_MS milliseconds after the call (0 by default). Prints "ready" once it owns the name; each line "N" read
from standard input changes the scheme to N and emits SettingChanged.
"""

from __future__ import annotations

import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_service import connect, export  # noqa: E402

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
XML = f"""<node><interface name="{INTERFACE}">
  <method name="Read">
    <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>"""


def main() -> int:
    scheme = [int(sys.argv[1])]
    delay_ms = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    connection = connect(os.environ["DBUS_SESSION_BUS_ADDRESS"])

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        namespace, key = parameters.unpack()
        if (namespace, key) != ("org.freedesktop.appearance", "color-scheme"):
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
            return
        # Read answers the value wrapped in one more variant.
        answer = GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", scheme[0])),))

        def reply():
            invocation.return_value(answer)
            return GLib.SOURCE_REMOVE

        if delay_ms:
            GLib.timeout_add(delay_ms, reply)
        else:
            reply()

    if not export(connection, XML, PATH, on_call, NAME):
        return 1

    def on_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        scheme[0] = int(line)
        connection.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme",
                                                      GLib.Variant("u", scheme[0]))))
        connection.flush_sync(None)
        print("changed", flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_line)
    print("ready", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
