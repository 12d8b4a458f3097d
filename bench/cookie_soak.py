#!/usr/bin/python3
"""Cookie soak: logins across SIGKILL, the shell beside the engine's plain text store.

The hosted page keeps rewriting 50 cookies (every value carries the time it
was written). Each round starts the program on the same data folder, lets
the page write for a random moment, then kills the program's whole process
group (UI, web and network processes) with SIGKILL, as a crash would. The
next start's first request for the page shows what the store kept: a round
lost cookies when fewer than 50 came back, lost all when none did, and the
age of the newest value that came back (against the kill) is how much of the
last changes went missing (the age of the oldest value kept bounds what any
cookie lost). Contenders: the shell, and a bare WebKitGTK window
on the engine's text cookie store (bench/cookie_text_store.c), built only with
the option TRELLUNE_BENCH. Run as root:

    cmake -S . -B build -DTRELLUNE_BENCH=ON && cmake --build build --target trellune cookie_text_store
    sudo /usr/bin/python3 bench/cookie_soak.py --shell build/trellune \\
        --text-store build/cookie_text_store --rounds 100
"""

from __future__ import annotations

import argparse
import os
import random
import signal
import statistics
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import ProcessGroup, Response, Sandbox, ShellLauncher  # noqa: E402

COOKIES = 50
PAGE = """<!doctype html><title>cookie soak</title><script>
'use strict';
let pass = 0;
function rewrite() {
  pass += 1;
  for (let i = 0; i < %d; i++)
    document.cookie = `soak${i}=${pass}.${Date.now()}; Max-Age=86400; Path=/; Secure; SameSite=Lax`;
}
rewrite();
fetch('/api/beacon?name=writing');
setInterval(rewrite, %d);
</script>"""


def kept(request) -> dict[str, float]:
    """The soak cookies of a request: name -> the time its value was written (s)."""
    out = {}
    for part in request.headers.get("cookie", "").split(";"):
        name, _, value = part.strip().partition("=")
        if name.startswith("soak") and "." in value:
            out[name] = int(value.split(".", 1)[1]) / 1000.0
    return out


class Contender:
    def __init__(self, name: str, binary: Path):
        self.name, self.binary = name, binary
        self.lost_any = self.lost_all = self.rounds = 0
        self.lost_counts: list[int] = []
        self.newest_age: list[float] = []  # age at the kill of the newest value kept
        self.oldest_age: list[float] = []  # age at the kill of the oldest value kept


def soak(sandbox: Sandbox, contender: Contender, rounds: int, low: float, high: float, rng: random.Random,
         page: str):
    site = sandbox.site
    data_home = sandbox.new_home("soak-data")
    killed_at = None
    for number in range(rounds + 1):  # the first start only begins the writing
        site.reset()
        site.route("/", page)
        with ProcessGroup() as group:
            launcher = ShellLauncher(sandbox, group, contender.binary,
                                     sandbox.workdir / "soak-logs", data_home)
            shell = launcher.launch()
            first = site.wait_for("/", timeout=60)
            if killed_at is not None:
                found = kept(first)
                lost = COOKIES - len(found)
                contender.rounds += 1
                contender.lost_counts.append(lost)
                contender.lost_any += lost > 0
                contender.lost_all += lost == COOKIES
                if found:
                    contender.newest_age.append(killed_at - max(found.values()))
                    contender.oldest_age.append(killed_at - min(found.values()))
                print(f"{contender.name:16s} round {number:3d}: kept {len(found):2d}/{COOKIES}"
                      + (f", values written {killed_at - max(found.values()):.2f} to "
                         f"{killed_at - min(found.values()):.2f} s before the kill"
                         if found else ""), file=sys.stderr, flush=True)
            site.wait_for("/api/beacon", timeout=60)
            time.sleep(rng.uniform(low, high))
            if not shell.alive():
                raise RuntimeError(f"{contender.name} ended by itself: {shell.stderr()[-2000:]}")
            killed_at = time.time()
            os.killpg(group.pgid, signal.SIGKILL)
            shell.proc.wait(10)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--text-store", default=str(ROOT / "build" / "cookie_text_store"))
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--min-wait", type=float, default=0.2,
                        help="shortest time the page writes before the kill (s)")
    parser.add_argument("--max-wait", type=float, default=2.5,
                        help="longest time the page writes before the kill (s)")
    parser.add_argument("--interval", type=int, default=10,
                        help="milliseconds between two rewrites of all the cookies")
    parser.add_argument("--seed", type=int, default=None)
    options = parser.parse_args()

    contenders = [Contender("trellune", Path(options.shell).resolve()),
                  Contender("plain text store", Path(options.text_store).resolve())]
    for contender in contenders:
        if not os.access(contender.binary, os.X_OK):
            parser.error(f"{contender.binary} is not built")
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)

    sandbox = Sandbox().enter()
    try:
        for contender in contenders:
            soak(sandbox, contender, options.rounds, options.min_wait, options.max_wait,
                 random.Random(seed), PAGE % (COOKIES, options.interval))
    finally:
        sandbox.close()

    print(f"\n{options.rounds} rounds each; the page rewrites {COOKIES} cookies every {options.interval} ms and the "
          f"process group is killed with SIGKILL {options.min_wait:g} to {options.max_wait:g} s "
          f"after it starts writing (seed {seed}).\n")
    header = (f"{'store':18s} {'rounds lost any':>16s} {'rounds lost all':>16s} "
              f"{'most lost':>10s} {'newest value age, median':>25s} {'oldest value age, worst':>24s}")
    print(header)
    print("-" * len(header))
    for c in contenders:
        newest = c.newest_age or [float("nan")]
        oldest = c.oldest_age or [float("nan")]
        print(f"{c.name:18s} {c.lost_any:>9d} of {c.rounds:<4d} {c.lost_all:>9d} of {c.rounds:<4d} "
              f"{max(c.lost_counts or [0]):>10d} {statistics.median(newest):>23.2f} s "
              f"{max(oldest):>22.2f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
