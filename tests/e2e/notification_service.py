"""A desktop notification service for the end-to-end tests.

    notification_service.py LOG [--silent] [--delay MS] [--stamps FILE] [--address ADDRESS]
                            [--capabilities NAME,NAME...]

Owns org.freedesktop.Notifications on the session bus (or on ADDRESS),
writes each Notify call's eight arguments to LOG as one JSON line, and
prints "ready" once it owns the name. It answers every call with a fresh id,
or, with --silent, never answers at all (the calls are still written down);
--delay answers each call MS milliseconds late. --stamps writes the
monotonic arrival time of each call to FILE, one per line (benchmarks).
Hints are written as {name: [variant type, value]}. GetCapabilities answers
the names of --capabilities (by default only "body", a service that shows
bodies as plain text).
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bus_service import connect, export  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
</interface></node>"""


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--delay", type=int, default=0)
    parser.add_argument("--stamps")
    parser.add_argument("--address", default=os.environ.get("DBUS_SESSION_BUS_ADDRESS", ""))
    parser.add_argument("--capabilities", default="body")
    args = parser.parse_args()

    log = open(args.log, "a", buffering=1, encoding="utf-8")
    stamps = open(args.stamps, "a", buffering=1, encoding="utf-8") if args.stamps else None
    held = []  # invocations never answered in --silent mode
    next_id = [0]

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            if stamps:
                stamps.write(f"{time.monotonic()}\n")
            (app_name, replaces_id, app_icon, summary, body, actions, hints, expire) = parameters.unpack()
            hint_types = {name: parameters.get_child_value(6).lookup_value(name, None).get_type_string()
                          for name in hints}
            log.write(json.dumps([app_name, replaces_id, app_icon, summary, body, actions,
                                  {name: [hint_types[name], value] for name, value in hints.items()},
                                  expire]) + "\n")
            if args.silent:
                held.append(invocation)
                return
            next_id[0] += 1
            answer = GLib.Variant("(u)", (next_id[0],))
            if args.delay:
                GLib.timeout_add(args.delay, lambda: invocation.return_value(answer) and False)
            else:
                invocation.return_value(answer)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", ([c for c in args.capabilities.split(",") if c],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "tests", "1", "1.2")))

    connection = connect(args.address)  # kept for as long as the service runs
    if not export(connection, XML, PATH, on_call, NAME):
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
