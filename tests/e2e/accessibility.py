"""The accessibility bus, as a screen reader sees the shell's own widgets.

A private accessibility bus (dbus-daemon with at-spi's configuration) and its
registry run in `group`; the shell joins it when it is started with
`shell_env()` in its environment, and this process reads the shell's widgets
through it (GObject introspection's Atspi)."""

from __future__ import annotations

import os
import subprocess
import time

A11Y_CONFIG = "/usr/share/defaults/at-spi2/accessibility.conf"
REGISTRY = "/usr/libexec/at-spi2-registryd"


def start_bus(group, env: dict) -> str:
    """Starts the bus and its registry; answers the bus address. Atspi in this
    process then uses it (it reads the address once, on first use)."""
    bus = group.spawn(["dbus-daemon", "--config-file", A11Y_CONFIG, "--nofork", "--print-address"],
                      env=env, stdout=subprocess.PIPE)
    address = bus.stdout.readline().decode().strip()
    assert address, "the accessibility bus did not start"
    group.spawn([REGISTRY], env={**env, "AT_SPI_BUS_ADDRESS": address})
    os.environ["AT_SPI_BUS_ADDRESS"] = address
    return address


def shell_env(address: str) -> dict:
    """What the shell's environment needs to expose its widgets on the bus."""
    return {"AT_SPI_BUS_ADDRESS": address, "NO_AT_BRIDGE": "0"}


def _atspi():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    return Atspi


def application(pid: int, timeout: float = 20.0):
    """The shell's application object on the bus."""
    Atspi = _atspi()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # gone meanwhile
                continue
        time.sleep(0.1)
    raise AssertionError(f"the shell (pid {pid}) never appeared on the accessibility bus")


def widgets(app, depth: int = 14):
    """(role name, accessible name, object) of the toolkit's widgets in `app`,
    not descending into the web page's own tree."""
    found = []

    def visit(node, level):
        try:
            role = node.get_role_name()
            name = node.get_name() or ""
            count = node.get_child_count()
        except Exception:
            return
        found.append((role, name, node))
        if level >= depth or role in ("document web", "document frame", "embedded"):
            return
        for i in range(count):
            try:
                child = node.get_child_at_index(i)
            except Exception:
                continue
            if child is not None:
                visit(child, level + 1)

    visit(app, 0)
    return found


def showing(node) -> bool:
    Atspi = _atspi()
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def focused(node) -> bool:
    Atspi = _atspi()
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)
