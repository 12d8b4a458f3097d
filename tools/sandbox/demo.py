#!/usr/bin/python3
"""Opens the shell on its hosted address, with the bundled demo served in the sandbox.

With a usable display (DISPLAY, and XAUTHORITY where the server needs it)
the window appears on it and the demo runs until the window is closed: the
sandbox's own network reaches the X server through /tmp/.X11-unix. Without
one, the shell runs on a private Xvfb; the demo waits for the page's load,
saves a screenshot of the window and prints its path.
"""

from __future__ import annotations

import argparse
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

from sandbox import ProcessGroup, Sandbox, SandboxError, ShellLauncher, ROOT, painted  # noqa: E402


def usable_display() -> str | None:
    display = os.environ.get("DISPLAY")
    if not display:
        return None
    sudo_user = os.environ.get("SUDO_USER")
    if not os.environ.get("XAUTHORITY") and sudo_user:
        cookie = Path(f"~{sudo_user}").expanduser() / ".Xauthority"
        if cookie.exists():
            os.environ["XAUTHORITY"] = str(cookie)
    probe = subprocess.run(["xdpyinfo"], capture_output=True, env=dict(os.environ))
    if probe.returncode != 0:
        print(f"note: cannot open display {display}; using a private X server",
              file=sys.stderr)
        return None
    return display


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--screenshot", default=str(ROOT / "out" / "trellune-demo.png"))
    options = parser.parse_args()
    shell_binary = Path(options.shell).resolve()

    # Decided before entering the namespaces: a display reached over TCP
    # (ssh forwarding) works out here but not from the private network.
    host_display = usable_display()
    try:
        sandbox = Sandbox(display=host_display).enter()
    except SandboxError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    group = ProcessGroup()
    try:
        launcher = ShellLauncher(sandbox, group, shell_binary, sandbox.workdir / "logs",
                                 sandbox.new_home("data"))
        shell = launcher.launch()
        print(f"Trellune runs against the demo at https://trellune.webapps.example/ "
              f"(display {sandbox.display}, pid {shell.pid})", flush=True)
        window = shell.wait_window(60)
        report = sandbox.site.wait_for("/api/session", timeout=60).json()
        print(f"page loaded: visit {report['localVisits']}, "
              f"desktop bridge {'present' if report['isTrellune'] else 'absent'}", flush=True)

        if host_display:
            print("close the window to end the demo", flush=True)
            status = shell.proc.wait()
            return 0 if status == 0 else status

        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not painted(window.id, sandbox.display):
            time.sleep(0.3)
        time.sleep(0.5)
        target = Path(options.screenshot)
        target.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-display", sandbox.display, "-window", str(window.id),
                        str(target)], check=True, capture_output=True)
        print(f"screenshot: {target}", flush=True)
        window.request_close()
        shell.wait_exit(15)
        return 0
    except KeyboardInterrupt:
        return 130
    finally:
        group.close()
        sandbox.close()


if __name__ == "__main__":
    sys.exit(main())
