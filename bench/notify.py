#!/usr/bin/python3
"""Desktop notification cost of the shell, side by side with a bare GDBus floor.

Inside the sandbox (tools/sandbox), with the recording notification service
of the end-to-end tests (tests/e2e/notification_service.py) on the private
session bus:

  throughput   the hosted page constructs --count Notifications at once; the
               time from the page's start beacon to the service's arrival of
               the last Notify call. The floor (bench/notify_floor.c) sends
               the same number of Notify calls, one new connection each, with
               the same number in flight as the shell allows, from its start
               to the last arrival;
  answer time  the page-visible answer time of --sequential `notify` calls made
               one after another (in a launch of their own), median and p99,
               with the service answering at once and with a service that
               answers every call --slow-ms late.

Runs alternate between contenders; the table shows medians over --runs and,
as ratio, the median of the per-run ratios. Run as root, from the project
folder:

    sudo /usr/bin/python3 bench/notify.py --shell build/trellune --floor build/notify_floor

(build the floor, which the option TRELLUNE_BENCH adds, with
`cmake -S . -B build -DTRELLUNE_BENCH=ON && cmake --build build --target notify_floor`).
"""

from __future__ import annotations

import argparse
import json
import statistics
import subprocess
import sys
import time
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import ProcessGroup, Sandbox, ShellLauncher  # noqa: E402

SERVICE = ROOT / "tests" / "e2e" / "notification_service.py"
IN_FLIGHT = 32  # the shell's bound on deliveries talking to the bus at once
# Cross-origin isolation gives performance.now() sub-millisecond steps.
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp",
            "Cache-Control": "no-store"}

PAGE = """<!doctype html><html><body><script>
'use strict';
const config = %s;
const internals = window.__TRELLUNE_INTERNALS__;
const beacon = (name, data) => fetch('/api/beacon?token=' + config.token + '&name=' + name +
                                     '&data=' + encodeURIComponent(JSON.stringify(data || {})));
(async () => {
  try {
    await beacon('start');
    const started = performance.now();
    for (let i = 0; i < config.count; i++) new Notification('bench ' + i, { body: 'n' });
    const sent = performance.now() - started;
    const answers = [];
    for (let i = 0; i < config.sequential; i++) {
      const t = performance.now();
      await internals.invoke('plugin:notification|notify', { options: { title: 'seq ' + i } });
      answers.push(performance.now() - t);
    }
    await beacon('result', { sent, answers });
  } catch (error) {
    await beacon('error', { message: String(error) });
  }
})();
</script></body></html>"""


class Service:
    def __init__(self, sandbox: Sandbox, group: ProcessGroup, delay_ms: int = 0):
        self.dir = sandbox.new_home("notify-bench")
        self.stamps = self.dir / "stamps"
        args = [sys.executable, str(SERVICE), str(self.dir / "log"), "--stamps", str(self.stamps)]
        if delay_ms:
            args += ["--delay", str(delay_ms)]
        self.proc = group.spawn(args, env=sandbox.env(home=self.dir), stdout=subprocess.PIPE)
        if self.proc.stdout.readline().strip() != b"ready":
            raise RuntimeError("the notification service did not start")

    def arrivals(self) -> list[float]:
        if not self.stamps.exists():
            return []
        return [float(line) for line in self.stamps.read_text().split()]

    def wait(self, count: int, timeout: float) -> list[float]:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            stamps = self.arrivals()
            if len(stamps) >= count:
                return stamps
            time.sleep(0.005)
        raise RuntimeError(f"the service got {len(self.arrivals())} of {count} calls")


def shell_run(sandbox: Sandbox, binary: Path, count: int, sequential: int, delay_ms: int) -> dict:
    token = uuid.uuid4().hex
    sandbox.site.reset()
    config = {"token": token, "count": count, "sequential": sequential}
    sandbox.site.route("/", PAGE % json.dumps(config), headers=ISOLATED)
    with ProcessGroup() as group:
        service = Service(sandbox, group, delay_ms)
        shell = ShellLauncher(sandbox, group, binary, sandbox.workdir / "bench-logs",
                              sandbox.new_home("data")).launch()

        def beacon(name):
            return sandbox.site.wait_for("/api/beacon", timeout=300, where=lambda r: r.query.get("token") == token
                                         and r.query.get("name") in (name, "error"))

        start = beacon("start")
        result = beacon("result")
        data = json.loads(result.query["data"])
        if result.query["name"] == "error":
            raise RuntimeError(f"the page failed: {data}\n{shell.stderr()[-3000:]}")
        arrivals = service.wait(count, 300)
        total = sorted(arrivals)[count - 1] - start.time if count else 0.0
        if shell.alive():
            shell.request_close()
            try:
                shell.wait_exit(10)
            except AssertionError:
                pass
        return {"total_ms": total * 1000, "answers": data["answers"], "sent_ms": data["sent"]}


def floor_run(sandbox: Sandbox, binary: Path, count: int) -> dict:
    with ProcessGroup() as group:
        service = Service(sandbox, group)
        floor = group.spawn([str(binary), str(count), str(IN_FLIGHT)], env=sandbox.env(home=service.dir),
                            stdout=subprocess.PIPE)
        if floor.stdout.readline().strip() != b"start":
            raise RuntimeError("the floor did not start")
        begin = time.monotonic()
        arrivals = service.wait(count, 300)
        floor.wait(60)
        return {"total_ms": (sorted(arrivals)[count - 1] - begin) * 1000}


def percentile(values: list[float], p: float) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--shell", type=Path, default=ROOT / "build" / "trellune")
    parser.add_argument("--floor", type=Path, default=ROOT / "build" / "notify_floor")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--sequential", type=int, default=100)
    parser.add_argument("--slow-ms", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    sandbox = Sandbox().enter()
    try:
        # One short launch of each, so that caches are warm for both.
        shell_run(sandbox, args.shell.resolve(), 10, 5, 0)
        floor_run(sandbox, args.floor.resolve(), 10)
        shell_totals, floor_totals, ratios, fast, slow = [], [], [], [], []
        for run in range(args.runs):
            s = shell_run(sandbox, args.shell.resolve(), args.count, 0, 0)
            f = floor_run(sandbox, args.floor.resolve(), args.count)
            a = shell_run(sandbox, args.shell.resolve(), 0, args.sequential, 0)
            w = shell_run(sandbox, args.shell.resolve(), 0, args.sequential, args.slow_ms)
            shell_totals.append(s["total_ms"])
            floor_totals.append(f["total_ms"])
            ratios.append(s["total_ms"] / f["total_ms"])
            fast += a["answers"]
            slow += w["answers"]
            print(f"run {run + 1}: shell {s['total_ms']:.0f} ms (page sent all in {s['sent_ms']:.0f} ms), "
                  f"floor {f['total_ms']:.0f} ms, answer median {statistics.median(a['answers']):.2f} ms "
                  f"fast / {statistics.median(w['answers']):.2f} ms slow", flush=True)
    finally:
        sandbox.close()

    print()
    print(f"| metric | shell | floor | ratio |")
    print(f"|---|---|---|---|")
    print(f"| {args.count} notifications, page to service | {statistics.median(shell_totals):.0f} ms | "
          f"{statistics.median(floor_totals):.0f} ms | {statistics.median(ratios):.2f} |")
    print(f"| notify answer, service answers at once (median / p99) | {statistics.median(fast):.2f} / "
          f"{percentile(fast, 99):.2f} ms | | |")
    print(f"| notify answer, service answers {args.slow_ms} ms late (median / p99) | "
          f"{statistics.median(slow):.2f} / {percentile(slow, 99):.2f} ms | | "
          f"{statistics.median(slow) / statistics.median(fast):.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
