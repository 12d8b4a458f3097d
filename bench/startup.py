#!/usr/bin/python3
"""Start-up time and memory of the shell, side by side with a bare web view.

Both programs load the same hosted page inside the sandbox (tools/sandbox).
For each run we measure:
  - wall time from exec to the page's load event (the demo page reports its
    load with a request that the fixture site timestamps on arrival);
  - total PSS (/proc/<pid>/smaps_rollup) of the program and all its
    descendants (web and network processes), once the page has settled.
Every contender keeps one persistent web data folder over all its launches,
as a user's does. With --cookies N (300 by default) both folders start with
the same N stored cookies: the shell's text cookie file is written before its
first launch, which imports it into the engine's cookie database, and the bare
window gets a copy of that database. After the runs, the shell's cookie file
must still hold all N (no cookie lost). Every contender is launched once
before measuring (font caches, page cache of the kernel), then the runs
alternate between contenders. The bare window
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

from sandbox import ProcessGroup, Sandbox, ShellLauncher, HOSTED_URL, descendants  # noqa: E402

IDENTIFIER = "fr.trellune.desktop"
HOSTED_HOST = "trellune.webapps.example"
COOKIE_MARK = "# Trellune cookie mirror"


def cookie_lines(count: int) -> list[str]:
    """`count` persistent cookies: a tenth for the hosted address (they travel
    with its requests), the rest for other sites, as a browsing profile holds."""
    expires = int(time.time()) + 180 * 86400
    lines = []
    for i in range(count):
        domain = HOSTED_HOST if i % 10 == 0 else f".site{i % 37}.example"
        subdomains = "TRUE" if domain.startswith(".") else "FALSE"
        value = f"v{i:04d}-" + "x" * (20 + i % 40)
        lines.append(f"{domain}\t{subdomains}\t/\tTRUE\t{expires}\tcookie{i:04d}\t{value}\tLax")
    return lines


def seed_cookies(data_folder: Path, count: int) -> None:
    data_folder.mkdir(mode=0o700, parents=True, exist_ok=True)
    text = f"{COOKIE_MARK}: seeded by bench/startup.py.\n\n" + "".join(f"{line}\n" for line in cookie_lines(count))
    (data_folder / "cookies").write_text(text)


def stored_cookie_names(data_folder: Path) -> set[str]:
    names = set()
    for line in (data_folder / "cookies").read_text().splitlines():
        if line.startswith("#HttpOnly_") or (line and not line.startswith("#")):
            fields = line.split("\t")
            if len(fields) >= 7:
                names.add(fields[5])
    return names


def pss_kib(pid: int) -> int:
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


class Contender:
    def __init__(self, name: str, binary: Path, args: list[str], data_home: Path, extra: dict):
        self.name, self.binary, self.args = name, binary, args
        self.data_home, self.extra = data_home, extra
        self.load_ms: list[float] = []
        self.pss_mib: list[float] = []
        self.processes: list[int] = []


def measure_once(sandbox: Sandbox, contender: Contender, run: int, settle: float,
                 fonts: Path | None) -> tuple[float, float, int]:
    site = sandbox.site
    site.reset()
    with ProcessGroup() as group:
        launcher = ShellLauncher(sandbox, group, contender.binary,
                                 sandbox.workdir / "bench-logs", contender.data_home)
        extra = dict(contender.extra)
        if fonts:  # the font cache that the warm-up built
            cache = launcher.home / ".cache"
            shutil.copytree(fonts, cache / "fontconfig")
            extra["XDG_CACHE_HOME"] = str(cache)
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
    parser.add_argument("--cookies", type=int, default=300,
                        help="stored cookies in each contender's persistent data folder")
    options = parser.parse_args()

    for binary in (options.shell, options.bare):
        if not os.access(binary, os.X_OK):
            parser.error(f"{binary} is not built")

    sandbox = Sandbox().enter()
    try:
        shell_home, bare_home = sandbox.new_home("data"), sandbox.new_home("data")
        shell_folder, bare_folder = shell_home / IDENTIFIER, bare_home / "bare"
        contenders = [Contender("trellune", Path(options.shell).resolve(), [], shell_home, {}),
                      Contender("bare web view", Path(options.bare).resolve(), [HOSTED_URL], bare_home,
                                {"TRELLUNE_BARE_DATA": str(bare_folder)})]
        if options.cookies:
            seed_cookies(shell_folder, options.cookies)
        fonts = None
        for contender in contenders:  # warm-up launch, not measured
            measure_once(sandbox, contender, 0, 0.5, None)
            warm = sandbox.workdir / "cache" / "fontconfig"
            fonts = warm if warm.exists() else fonts
            if contender is contenders[0] and options.cookies:
                # The bare window starts from the same cookie database.
                bare_folder.mkdir(mode=0o700, parents=True, exist_ok=True)
                shutil.copy2(shell_folder / "cookies.sqlite", bare_folder / "cookies.sqlite")
        for run in range(1, options.runs + 1):
            for contender in contenders:
                load_ms, pss, count = measure_once(sandbox, contender, run, options.settle, fonts)
                contender.load_ms.append(load_ms)
                contender.pss_mib.append(pss)
                contender.processes.append(count)
                print(f"run {run:2d}  {contender.name:14s} load {load_ms:7.0f} ms   "
                      f"PSS {pss:6.1f} MiB  ({count} processes)", file=sys.stderr, flush=True)
        kept = stored_cookie_names(shell_folder) if options.cookies else set()
    finally:
        sandbox.close()

    print(f"\nMedians over {options.runs} runs (after one warm-up launch each); page "
          f"{HOSTED_URL}, PSS read {options.settle:g} s after the load event; persistent data "
          f"folders with {options.cookies} stored cookies.\n")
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
    shell, bare = contenders
    print(f"\nshell / bare, exec to load: {statistics.median(shell.load_ms) / statistics.median(bare.load_ms):.3f}x "
          f"(medians); median of the paired ratios: "
          f"{statistics.median(s / b for s, b in zip(shell.load_ms, bare.load_ms)):.3f}x")
    if options.cookies:
        wanted = {f"cookie{i:04d}" for i in range(options.cookies)}
        lost = sorted(wanted - kept)
        print(f"stored cookies after the runs: {len(wanted & kept)} of {options.cookies}"
              + (f"; lost: {', '.join(lost[:10])}" if lost else "; none lost"))
        if lost:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
