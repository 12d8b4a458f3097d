#!/usr/bin/python3
"""Recovery from a killed web process: the shell, side by side with a bare web view.

Both programs load the hosted demo page inside the sandbox (tools/sandbox).
Once it has loaded, its web content processes are killed (SIGKILL) and we
measure the wall time from the kill to the reloaded page's load event (the
demo page reports each load with a request that the fixture site timestamps
on arrival):
  - the shell reloads by itself;
  - the bare web view (bench/bare_webview.c) reloads when told to (SIGUSR1,
    a user's reload by hand), which the harness sends the moment the program
    has collected its dead web process: the engine's own reload with no
    human delay.
One kill per launch (three within a minute start the shell's crash-loop
backoff). Every contender is launched once before measuring. The bare web
view is built only with the option TRELLUNE_BENCH. Run as root:

    cmake -S . -B build -DTRELLUNE_BENCH=ON && cmake --build build --target trellune bare_webview
    sudo /usr/bin/python3 bench/recovery.py --shell build/trellune --bare build/bare_webview
"""

from __future__ import annotations

import argparse
import os
import signal
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import HOSTED_URL, ProcessGroup, Sandbox, ShellLauncher  # noqa: E402
from startup import descendants  # noqa: E402


def web_processes(pid: int, timeout: float = 20.0) -> list[int]:
    """The web content processes of `pid` (the page's, and any spare one)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = []
        for child in descendants(pid):
            try:
                if Path(f"/proc/{child}/comm").read_text().startswith("WebKitWebProces"):
                    found.append(child)
            except OSError:
                pass
        if found:
            return found
        time.sleep(0.01)
    raise RuntimeError(f"pid {pid} has no web process")


def reaped(pid: int) -> bool:
    """Whether the program has collected its dead child: by then the engine
    knows that the web process ended, and a reload starts a new one (one
    sent earlier goes to the dead process and is lost)."""
    return not Path(f"/proc/{pid}").exists()


class Contender:
    def __init__(self, name: str, binary: Path, args: list[str], reload_by_hand: bool):
        self.name, self.binary, self.args, self.reload_by_hand = name, binary, args, reload_by_hand
        self.recovery_ms: list[float] = []


def measure_once(sandbox: Sandbox, contender: Contender) -> float:
    site = sandbox.site
    site.reset()
    with ProcessGroup() as group:
        launcher = ShellLauncher(sandbox, group, contender.binary, sandbox.workdir / "bench-logs",
                                 sandbox.new_home("data"))
        shell = launcher.launch(args=contender.args)
        site.wait_for("/api/session", timeout=60)
        victims = web_processes(shell.pid)
        killed = time.monotonic()
        for victim in victims:
            os.kill(victim, signal.SIGKILL)
        if contender.reload_by_hand:
            while not all(reaped(victim) for victim in victims):
                time.sleep(0.001)
            os.kill(shell.pid, signal.SIGUSR1)
        reloaded = site.wait_for("/api/session", count=2, timeout=60)
        if not shell.alive():
            raise RuntimeError(f"{contender.name} ended: {shell.stderr()[-2000:]}")
        shell.request_close()
        shell.wait_exit(15)
    return (reloaded.time - killed) * 1000


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--bare", default=str(ROOT / "build" / "bare_webview"))
    parser.add_argument("--runs", type=int, default=10)
    options = parser.parse_args()

    contenders = [Contender("trellune", Path(options.shell).resolve(), [], False),
                  Contender("bare web view", Path(options.bare).resolve(), [HOSTED_URL], True)]
    for contender in contenders:
        if not os.access(contender.binary, os.X_OK):
            parser.error(f"{contender.binary} is not built")

    sandbox = Sandbox().enter()
    try:
        for contender in contenders:  # warm-up launch, not measured
            measure_once(sandbox, contender)
        for run in range(1, options.runs + 1):
            for contender in contenders:
                ms = measure_once(sandbox, contender)
                contender.recovery_ms.append(ms)
                print(f"run {run:2d}  {contender.name:14s} kill to load {ms:7.0f} ms", file=sys.stderr, flush=True)
    finally:
        sandbox.close()

    print(f"\nMedians over {options.runs} runs (after one warm-up launch each); page {HOSTED_URL}, "
          "time from SIGKILL of the web process to the reloaded page's load event.\n")
    header = f"{'program':16s} {'reload started':>22s} {'kill to load (ms)':>18s} {'min-max (ms)':>14s}"
    print(header)
    print("-" * len(header))
    for c in contenders:
        how = "by hand, at once" if c.reload_by_hand else "by itself"
        print(f"{c.name:16s} {how:>22s} {statistics.median(c.recovery_ms):18.0f} "
              f"{min(c.recovery_ms):6.0f}-{max(c.recovery_ms):<7.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
