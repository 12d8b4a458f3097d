#!/usr/bin/python3
"""Page-bridge cost of the shell, side by side with a bare WebKitGTK floor.

Both programs are started directly (no WebDriver) inside the sandbox
(tools/sandbox) and load the same benchmark page (bench/bridge_page.html) at
the hosted address. The page is cross-origin isolated (COOP same-origin, COEP
require-corp), so performance.now() has sub-millisecond resolution; it posts
its results to /api/beacon on the fixture site.

The shell is measured through its own bridge; the floor (bench/bridge_floor.c)
is a window with a web view whose "ipc" scheme echoes the request body and
whose "ipc" message handler echoes each message by evaluating a script.

  round trip         sequential `invoke('plugin:app|version')` (floor: a POST
                     to ipc://localhost/ with the same headers), median and
                     p99 over --rounds calls after --warmup calls;
  fine mean          then --fine-rounds more sequential calls timed as one
                     run: total time / count in microseconds (free of the
                     page clock's steps), for both transports, with the
                     shell's added cost (shell - floor, in microseconds)
                     beside the ratio;
  1000 in flight     --concurrent calls started at once: total time, and how
                     many were answered;
  raw bytes          `plugin:image|rgba` of an 8 MiB 1024 x 2048 image made with
                     `plugin:image|new` (floor: an 8 MiB echo; the
                     "reply only" row is a floor that uploads nothing and
                     answers 8 MiB), MiB/s from the median of --image-runs;
  posted messages    the round trip again in a document whose
                     Content-Security-Policy leaves ipc: out of connect-src, so
                     the shell falls back to posted messages (floor: its
                     message handler echo).

Every contender is launched once (a short run) before measuring; then the
runs alternate between contenders and the table shows, per metric, the
median over the runs, and as ratio the median of the ratios of each shell
run to the floor run next to it in time. Run as root, from the project folder:

    sudo /usr/bin/python3 bench/bridge.py --shell build/trellune --floor build/bridge_floor

(build the floor, which the option TRELLUNE_BENCH adds, with
`cmake -S . -B build -DTRELLUNE_BENCH=ON && cmake --build build --target bridge_floor`). On a
machine busy with other work, `--nice -10` gives both contenders the same
head start.

To see where the time goes:
  --diagnose      times variants of the small call, interleaved, in each
                  contender (against the shell: requests without the invoke
                  key, answered 500 before dispatch, with and without a body;
                  a GET, answered 405 at once) and page-side pieces of the
                  transport in isolation;
  --profile W     lets the page repeat workload W (scheme, concurrent, posted,
                  idle, nokey, nokey-nobody) and samples the UI and web
                  processes with perf (CPU time per call; reports in
                  --profile-dir), or with --profile-stat counts context
                  switches and system calls per call and thread.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import ProcessGroup, Response, Sandbox, ShellLauncher  # noqa: E402

PAGE = Path(__file__).resolve().parent / "bridge_page.html"
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin",
            "Cross-Origin-Embedder-Policy": "require-corp",
            "Cache-Control": "no-store"}
NO_IPC = {"Content-Security-Policy": "default-src 'self' 'unsafe-inline'; connect-src 'self'"}
IMAGE_MIB = 8.0


class Contender:
    def __init__(self, name: str, binary: Path):
        self.name, self.binary = name, binary
        self.runs: list[dict] = []


def serve(sandbox: Sandbox, config: dict):
    page = PAGE.read_text()

    def page_for(phase: str):
        text = page.replace("/*@@CONFIG@@*/ null", json.dumps({**config, "phase": phase}))
        return lambda request: Response(200, text, dict(ISOLATED, **(NO_IPC if phase == "posted" else {})),
                                        "text/html; charset=utf-8")

    sandbox.site.route("/", page_for("scheme"))
    sandbox.site.route("/posted", page_for("posted"))


class Launch:
    """One contender started directly on the benchmark page, in its own process group.

    `beacons(name)` are this launch's beacons of that name; `wait(names)`
    waits for one of them and raises if the page reported an error."""

    def __init__(self, sandbox: Sandbox, contender: Contender, config: dict):
        self.sandbox, self.contender = sandbox, contender
        self.token = uuid.uuid4().hex
        sandbox.site.reset()
        serve(sandbox, dict(config, token=self.token))

    def __enter__(self) -> "Launch":
        self.group = ProcessGroup()
        launcher = ShellLauncher(self.sandbox, self.group, self.contender.binary,
                                 self.sandbox.workdir / "bench-logs", self.sandbox.new_home("data"))
        self.shell = launcher.launch()
        return self

    def __exit__(self, *exc):
        if exc[0] is not None:
            print(f"--- {self.contender.name} stderr ---\n{self.shell.stderr()[-4000:]}", file=sys.stderr)
        elif self.shell.alive():
            self.shell.request_close()
            try:
                self.shell.wait_exit(10)
            except AssertionError:
                pass  # the group is ended below
        self.group.close()

    def ours(self, request, names) -> bool:
        return request.query.get("token") == self.token and request.query.get("name") in names

    def beacons(self, name: str) -> list:
        return [r for r in self.sandbox.site.requests("/api/beacon") if self.ours(r, (name,))]

    def wait(self, timeout: float, where, count: int = 1):
        done = self.sandbox.site.wait_for(
            "/api/beacon", timeout=timeout, count=count,
            where=lambda r: self.ours(r, ("error",)) or where(r))
        if done.query["name"] == "error" or self.beacons("error"):
            message = (self.beacons("error") or [done])[0].json().get("message")
            raise RuntimeError(f"{self.contender.name}: the page failed: {message}")
        return done


def measure_once(sandbox: Sandbox, contender: Contender, config: dict, timeout: float) -> dict:
    with Launch(sandbox, contender, config) as launch:
        launch.wait(timeout, lambda r: launch.ours(r, ("result",)) and r.query.get("phase") == "posted")
        return {r.query["phase"]: r.json() for r in launch.beacons("result")}


def processes(pid: int) -> list[tuple[int, str]]:
    """`pid` and all its descendants, with their command names."""
    children: dict[int, list[int]] = {}
    names: dict[int, str] = {}
    for entry in os.scandir("/proc"):
        if entry.name.isdigit():
            try:
                head, tail = Path(entry.path, "stat").read_text().rsplit(")", 1)
            except OSError:
                continue
            names[int(entry.name)] = head.split("(", 1)[1]
            children.setdefault(int(tail.split()[1]), []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append((current, names.get(current, "?")))
        todo += children.get(current, [])
    return found


STAT_EVENTS = ["task-clock", "context-switches", "syscalls:sys_enter_poll", "syscalls:sys_enter_write",
               "syscalls:sys_enter_read", "syscalls:sys_enter_recvmsg", "syscalls:sys_enter_sendmsg",
               "syscalls:sys_enter_futex"]


def profile(sandbox: Sandbox, contender: Contender, workload: str, seconds: float, outdir: Path,
            frequency: int = 999, stat: bool = False):
    """Samples the UI and web processes while the page repeats one workload.

    Writes perf data and reports into `outdir`; prints CPU time per call of
    each process, so that contenders can be compared call for call."""
    config = {"rounds": 0, "warmup": 0, "concurrent": 0, "imageRuns": 0, "profile": workload}
    outdir.mkdir(parents=True, exist_ok=True)
    with Launch(sandbox, contender, config) as launch:
        def ticks():
            return sorted((r.json() for r in launch.beacons("tick")), key=lambda t: t["calls"])

        launch.wait(180, lambda r: launch.ours(r, ("tick",)), count=3)
        shell = launch.shell
        targets = [(pid, name) for pid, name in processes(shell.pid)
                   if pid == shell.pid or name.startswith("WebKitWebProces")]
        before = ticks()[-1]
        recorders = []
        for pid, name in targets:
            role = "ui" if pid == shell.pid else f"web{pid}"
            data = outdir / f"{contender.name}-{workload}-{role}.data"
            if stat:  # system-call and context-switch counts per thread
                command = ["perf", "stat", "-x", ",", "--per-thread", "-e", ",".join(STAT_EVENTS),
                           "-p", str(pid), "-o", str(data.with_suffix(".stat")), "--", "sleep", str(seconds)]
            else:
                command = ["perf", "record", "-q", "-F", str(frequency), "--call-graph", "dwarf,16384",
                           "-p", str(pid), "-o", str(data), "--", "sleep", str(seconds)]
            recorders.append((pid, name, data, subprocess.Popen(
                command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)))
        for *_, recorder in recorders:
            recorder.wait()
        after = ticks()[-1]
    report_profile(contender, workload, seconds, recorders, before, after, frequency, stat)


def report_profile(contender: Contender, workload: str, seconds: float, recorders: list, before: dict,
                   after: dict, frequency: int, stat: bool):
    """Prints what `profile` recorded, per call of the workload."""
    calls = after["calls"] - before["calls"]
    per_second = calls / ((after["at"] - before["at"]) / 1000) if calls else 0.0
    total_calls = per_second * seconds
    print(f"\n{contender.name}, {workload}: {per_second:.0f} calls/s during the window")
    for pid, name, data, _ in recorders:
        if stat:
            print(f"  {name} (pid {pid}), per call:")
            per_thread: dict[str, dict[str, float]] = {}
            for row in data.with_suffix(".stat").read_text().splitlines():
                fields = row.split(",")
                if len(fields) < 4 or not fields[1].replace(".", "").isdigit():
                    continue
                thread, count, event = fields[0], float(fields[1]), fields[3]
                per_thread.setdefault(thread.rsplit("-", 1)[0], {}).setdefault(event, 0.0)
                per_thread[thread.rsplit("-", 1)[0]][event] += count
            for thread, counts in sorted(per_thread.items()):
                # task-clock counts milliseconds of CPU: shown as CPU microseconds per call.
                shown = {("cpu_us" if e == "task-clock" else e.split(":")[-1].replace("sys_enter_", "")):
                         c / total_calls * (1000 if e == "task-clock" else 1) for e, c in counts.items()}
                if any(v >= 0.05 for v in shown.values()):
                    print(f"    {thread:18s} " + "  ".join(f"{e} {v:5.2f}" for e, v in shown.items()))
            continue
        counts = subprocess.run(["perf", "report", "-i", str(data), "--stdio", "-n", "--no-children",
                                 "-g", "none", "--sort", "pid"],
                                capture_output=True, text=True).stdout
        samples = sum(int(m.group(1)) for m in re.finditer(r"^\s+[\d.]+%\s+(\d+)\s", counts, re.M))
        cpu_s = samples / frequency
        report = data.with_suffix(".txt")
        with open(report, "w") as out:
            subprocess.run(["perf", "report", "-i", str(data), "--stdio", "--no-children",
                            "--sort", "dso,symbol", "--percent-limit", "0.5", "-g", "none"],
                           stdout=out, stderr=subprocess.DEVNULL)
        per_call = cpu_s / total_calls * 1e6 if per_second else 0.0
        print(f"  {name:16s} pid {pid}: {cpu_s:.2f} CPU s in {seconds:g} s, "
              f"{per_call:.1f} CPU us per call  ({report})")


def diagnose(sandbox: Sandbox, contender: Contender, rounds: int, timeout: float) -> dict:
    """Runs the page's diagnosis (call variants and page-side pieces) once."""
    config = {"rounds": rounds, "warmup": 100, "concurrent": 0, "imageRuns": 0, "diagnose": True}
    with Launch(sandbox, contender, config) as launch:
        done = launch.wait(timeout, lambda r: launch.ours(r, ("diagnosis",)))
    out = done.json()
    print(f"\n{contender.name}: sequential medians / p99 over {rounds} interleaved rounds"
          + ("" if out["isolated"] else " (page NOT isolated)"))
    for name, s in out["calls"].items():
        print(f"  {name:34s} {s['median']:7.3f} ms  {s['p99']:7.3f} ms")
    print("  page-side pieces, microseconds each:")
    for name, us in out["js"].items():
        print(f"  {name:44s} {us:8.2f} us")
    return out


def metrics(result: dict) -> dict:
    scheme, posted = result["scheme"], result["posted"]
    out = {
        "rt_median": scheme["sequential"]["median"],
        "rt_p99": scheme["sequential"]["p99"],
        "conc_ms": scheme["concurrent"]["totalMs"],
        "conc_answered": scheme["concurrent"]["answered"],
        "mibs": IMAGE_MIB / (scheme["throughput"]["times"]["median"] / 1000),
        "fine_us": scheme["fine"]["meanUs"],
        "posted_fine_us": posted["fine"]["meanUs"],
        "posted_median": posted["sequential"]["median"],
        "posted_p99": posted["sequential"]["p99"],
        "isolated": scheme["isolated"] and posted["isolated"],
        "violations": posted["violations"],
    }
    if "replyOnly" in scheme["throughput"]:
        out["mibs_reply_only"] = IMAGE_MIB / (scheme["throughput"]["replyOnly"]["median"] / 1000)
    if "setupMs" in scheme["throughput"]:
        out["image_new_ms"] = scheme["throughput"]["setupMs"]
    return out


def describe(name: str, m: dict) -> str:
    return (f"{name:6s} rt {m['rt_median']:.3f}/{m['rt_p99']:.3f} ms  1000 in flight "
            f"{m['conc_ms']:.0f} ms ({m['conc_answered']} answered)  {m['mibs']:.0f} MiB/s  "
            f"posted {m['posted_median']:.3f}/{m['posted_p99']:.3f} ms  "
            f"mean {m['fine_us']:.1f} us, posted {m['posted_fine_us']:.1f} us"
            + ("" if m["isolated"] else "  [page NOT isolated: 1 ms clock]"))


def med(runs: list[dict], key: str) -> float:
    return statistics.median(r[key] for r in runs)


def table(shell: list[dict], floor: list[dict]) -> tuple[str, bool]:
    rows = []
    passed = True

    def ratio_row(label, key, fmt, target, check):
        nonlocal passed
        s, f = med(shell, key), med(floor, key)
        # Runs alternate, so each shell run is paired with the floor run next to it in
        # time; the median of the pairs' ratios is less swayed by a machine whose load drifts.
        per_run = [a[key] / b[key] for a, b in zip(shell, floor) if b[key]]
        ratio = statistics.median(per_run) if per_run else float("inf")
        ok = check(ratio, per_run)
        if ok is not None:
            passed &= ok
        rows.append((label, format(s, fmt), format(f, fmt), f"{ratio:.2f}x", target,
                     "" if ok is None else ("ok" if ok else "MISSED")))

    def fine_row(label, key):
        # The fine measure: the ratio of paired runs, and the shell's own cost per call
        # (shell - floor of the same pair, median over the pairs).
        added = statistics.median(a[key] - b[key] for a, b in zip(shell, floor))
        ratio_row(label, key, ".1f", "<= 1.25x", lambda r, per_run: r <= 1.25)
        label_, s, f, ratio, target, ok = rows[-1]
        rows[-1] = (label_, s, f, f"{ratio} ({added:+.0f} us)", target, ok)

    ratio_row("round trip median (ms)", "rt_median", ".3f", "<= 1.15x, no run > 1.25x",
              lambda r, per_run: r <= 1.15 and max(per_run) <= 1.25)
    ratio_row("round trip p99 (ms)", "rt_p99", ".3f", "", lambda r, per_run: None)
    fine_row("round trip mean (us)", "fine_us")
    ratio_row("1000 in flight, total (ms)", "conc_ms", ".0f", "", lambda r, per_run: None)
    answered = min(r["conc_answered"] for r in shell)
    floor_answered = min(r["conc_answered"] for r in floor)
    answered_ok = answered == 1000
    passed &= answered_ok
    rows.append(("1000 in flight, answered (min)", str(answered), str(floor_answered), "",
                 "all 1000", "ok" if answered_ok else "MISSED"))
    ratio_row("8 MiB raw bytes (MiB/s)", "mibs", ".0f", ">= 0.90x", lambda r, per_run: r >= 0.9)
    if all("mibs_reply_only" in r for r in floor):
        ratio = statistics.median(a["mibs"] / b["mibs_reply_only"] for a, b in zip(shell, floor))
        rows.append(("  vs reply-only floor (MiB/s)", f"{med(shell, 'mibs'):.0f}",
                     f"{med(floor, 'mibs_reply_only'):.0f}", f"{ratio:.2f}x", "(info)", ""))
    ratio_row("posted message median (ms)", "posted_median", ".3f", "<= 1.25x",
              lambda r, per_run: r <= 1.25)
    ratio_row("posted message p99 (ms)", "posted_p99", ".3f", "", lambda r, per_run: None)
    fine_row("posted message mean (us)", "posted_fine_us")

    header = ("metric", "shell", "floor", "ratio", "target", "")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    line = lambda row: "  ".join(str(c).ljust(w) if i == 0 or i >= 4 else str(c).rjust(w)
                                 for i, (c, w) in enumerate(zip(row, widths)))
    text = "\n".join([line(header), "-" * (sum(widths) + 2 * (len(widths) - 1))] + [line(r) for r in rows])
    return text, passed


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--floor", default=str(ROOT / "build" / "bridge_floor"))
    parser.add_argument("--runs", type=int, default=3, help="measured launches per contender")
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--warmup", type=int, default=200)
    parser.add_argument("--fine-rounds", type=int, default=5000,
                        help="sequential calls timed as one run for the mean round trip")
    parser.add_argument("--concurrent", type=int, default=1000)
    parser.add_argument("--image-runs", type=int, default=20)
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds per launch")
    parser.add_argument("--json", help="also write every run's metrics to this file")
    parser.add_argument("--nice", type=int, default=0,
                        help="niceness for both contenders (and the fixture site), e.g. -10 on a "
                             "machine busy with other work")
    parser.add_argument("--profile", choices=["scheme", "concurrent", "posted", "idle", "nokey", "nokey-nobody"],
                        help="instead of the table: sample both contenders with perf while the "
                             "page repeats this workload")
    parser.add_argument("--diagnose", action="store_true",
                        help="instead of the table: time variants of the small call that split "
                             "the shell's round trip into its parts")
    parser.add_argument("--only", choices=["shell", "floor"], help="with --profile: one contender")
    parser.add_argument("--profile-stat", action="store_true",
                        help="with --profile: count system calls and context switches per call "
                             "and thread (perf stat) instead of sampling")
    parser.add_argument("--profile-seconds", type=float, default=15.0)
    parser.add_argument("--profile-dir", default="/tmp/trellune-bridge-profile")
    options = parser.parse_args()

    contenders = [Contender("shell", Path(options.shell).resolve()),
                  Contender("floor", Path(options.floor).resolve())]
    for contender in contenders:
        if not os.access(contender.binary, os.X_OK):
            parser.error(f"{contender.binary} is not built")

    config = {"rounds": options.rounds, "warmup": options.warmup, "fineRounds": options.fine_rounds,
              "concurrent": options.concurrent, "imageRuns": options.image_runs}
    short = {"rounds": 100, "warmup": 20, "fineRounds": 100, "concurrent": 100, "imageRuns": 0}
    started = time.monotonic()
    if options.nice:
        os.setpriority(os.PRIO_PROCESS, 0, options.nice)  # inherited by everything started below
    sandbox = Sandbox().enter()
    if options.diagnose:
        try:
            for contender in contenders:
                diagnose(sandbox, contender, options.rounds, options.timeout)
        finally:
            sandbox.close()
        return 0
    if options.profile:
        try:
            for contender in contenders:
                if options.only and contender.name != options.only:
                    continue
                profile(sandbox, contender, options.profile, options.profile_seconds,
                        Path(options.profile_dir), stat=options.profile_stat)
        finally:
            sandbox.close()
        return 0
    try:
        for contender in contenders:  # warm-up launch, not measured
            measure_once(sandbox, contender, short, options.timeout)
        for run in range(1, options.runs + 1):
            for contender in contenders:
                m = metrics(measure_once(sandbox, contender, config, options.timeout))
                contender.runs.append(m)
                print(f"run {run}  {describe(contender.name, m)}", file=sys.stderr, flush=True)
    finally:
        sandbox.close()

    shell, floor = contenders[0].runs, contenders[1].runs
    text, passed = table(shell, floor)
    load = os.getloadavg()[0]
    print(f"\nBridge benchmark: medians over {options.runs} runs per contender (one warm-up launch "
          f"each; ratio = median of the ratios of paired runs); {options.rounds} sequential calls "
          f"after {options.warmup} warm-up calls, "
          f"{options.concurrent} in flight, {options.image_runs} x 8 MiB. "
          f"Load average {load:.1f}; {time.monotonic() - started:.0f} s in all.\n")
    print(text)
    if not all(r["isolated"] for r in shell + floor):
        print("\nwarning: a page was not cross-origin isolated; its clock ticks in 1 ms steps")
    if any(r["violations"] == 0 for r in shell):
        print("\nwarning: the posted-message document saw no blocked ipc: request in the shell")
    if "image_new_ms" in shell[0]:
        print(f"\n(setup, not measured: plugin:image|new with 8 MiB as JSON took "
              f"{med(shell, 'image_new_ms'):.0f} ms)")
    if options.json:
        Path(options.json).write_text(json.dumps({"shell": shell, "floor": floor}, indent=1))
    print("\nall targets met" if passed else "\nsome targets MISSED")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
