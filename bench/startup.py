#!/usr/bin/python3
"""Start-up time and memory of the shell, side by side with a bare web view.

Both programs load the same hosted page inside the sandbox (tools/sandbox).
For each run we measure:
  - wall time from exec to the page's load event (the demo page reports its
    load with a request that the fixture site timestamps on arrival);
  - total PSS (/proc/<pid>/smaps_rollup) of the program and all its
    descendants (web and network processes), once the page has settled.
Every contender is launched once before measuring (font caches, page cache
of the kernel), then the runs alternate between contenders. The bare window
is built only with the option TRELLUNE_BENCH. Run as root:

    cmake -S . -B build -DTRELLUNE_BENCH=ON && cmake --build build --target trellune bare_webview
    sudo /usr/bin/python3 bench/startup.py --shell build/trellune --bare build/bare_webview
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import ProcessGroup, Sandbox, ShellLauncher, HOSTED_URL  # noqa: E402


def descendants(pid: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in os.scandir("/proc"):
        if entry.name.isdigit():
            try:
                ppid = int(Path(entry.path, "stat").read_text().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo += children.get(current, [])
    return found


def pss_kib(pid: int) -> int:
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


class Contender:
    def __init__(self, name: str, binary: Path, args: list[str]):
        self.name, self.binary, self.args = name, binary, args
        self.load_ms: list[float] = []
        self.pss_mib: list[float] = []
        self.processes: list[int] = []


def measure_once(sandbox: Sandbox, contender: Contender, run: int, settle: float,
                 fonts: Path | None) -> tuple[float, float, int]:
    site = sandbox.site
    site.reset()
    with ProcessGroup() as group:
        launcher = ShellLauncher(sandbox, group, contender.binary,
                                 sandbox.workdir / "bench-logs", sandbox.new_home("data"))
        extra = None
        if fonts:  # a cold web cache, but the font cache that the warm-up built
            cache = launcher.home / ".cache"
            shutil.copytree(fonts, cache / "fontconfig")
            extra = {"XDG_CACHE_HOME": str(cache)}
        env = launcher.env(extra=extra)
        shell = launcher.launch(env=env, args=contender.args)
        loaded = site.wait_for("/api/session", timeout=60)
        load_ms = (loaded.time - shell.started) * 1000
        time.sleep(settle)
        pids = descendants(shell.pid)
        total = sum(pss_kib(pid) for pid in pids) / 1024
        if not shell.alive():
            raise RuntimeError(f"{contender.name} ended during run {run}: {shell.stderr()[-2000:]}")
        shell.request_close()
        shell.wait_exit(15)
    return load_ms, total, len(pids)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--bare", default=str(ROOT / "build" / "bare_webview"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds between the load event and the memory reading")
    options = parser.parse_args()

    contenders = [Contender("trellune", Path(options.shell).resolve(), []),
                  Contender("bare web view", Path(options.bare).resolve(), [HOSTED_URL])]
    for contender in contenders:
        if not os.access(contender.binary, os.X_OK):
            parser.error(f"{contender.binary} is not built")

    sandbox = Sandbox().enter()
    try:
        fonts = None
        for contender in contenders:  # warm-up launch, not measured
            measure_once(sandbox, contender, 0, 0.5, None)
            warm = sandbox.workdir / "cache" / "fontconfig"
            fonts = warm if warm.exists() else fonts
        for run in range(1, options.runs + 1):
            for contender in contenders:
                load_ms, pss, count = measure_once(sandbox, contender, run, options.settle, fonts)
                contender.load_ms.append(load_ms)
                contender.pss_mib.append(pss)
                contender.processes.append(count)
                print(f"run {run:2d}  {contender.name:14s} load {load_ms:7.0f} ms   "
                      f"PSS {pss:6.1f} MiB  ({count} processes)", file=sys.stderr, flush=True)
    finally:
        sandbox.close()

    print(f"\nMedians over {options.runs} runs (after one warm-up launch each); page "
          f"{HOSTED_URL}, PSS read {options.settle:g} s after the load event.\n")
    header = f"{'program':16s} {'exec to load (ms)':>18s} {'min-max (ms)':>14s} " \
             f"{'total PSS (MiB)':>16s} {'min-max (MiB)':>14s} {'processes':>10s}"
    print(header)
    print("-" * len(header))
    for c in contenders:
        print(f"{c.name:16s} {statistics.median(c.load_ms):18.0f} "
              f"{min(c.load_ms):6.0f}-{max(c.load_ms):<7.0f} "
              f"{statistics.median(c.pss_mib):16.1f} "
              f"{min(c.pss_mib):6.1f}-{max(c.pss_mib):<7.1f} "
              f"{statistics.median(c.processes):10.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
