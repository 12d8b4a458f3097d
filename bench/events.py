#!/usr/bin/python3
"""Event and channel cost of the shell, side by side with a bare WebKitGTK floor.

Both programs are started directly inside the sandbox (tools/sandbox) and load
the same page (bench/events_page.html) at the hosted address, cross-origin
isolated so that performance.now() has sub-millisecond resolution.

The shell contender is the bench shell (bench/bench_shell.cpp): the real
start-up with the core modules and one bench-only command,
`plugin:bench|stream`, that sends a page channel N raw messages of S bytes.
The floor (bench/events_floor.c) is a web view whose "ipc" scheme evaluates
the same scripts the shell evaluates: one call of the page's delivery entry,
deliver([token, id, kind, ...]), with one JSON array, which the page's side
(in the page, for the floor) checks against its document token and hands on.

  emit to N listeners   the page registers N listeners of one event (shell:
                        `plugin:event|listen`) and emits it (shell:
                        `plugin:event|emit`; floor: a request whose body is
                        the shell's event delivery for those N listeners,
                        which the floor evaluates); the time from the emit
                        to the last listener's call, median over rounds;
  channel messages      the time from the stream request to the page's
                        receipt of the last of N messages of S bytes (small
                        ones inline in the delivery as numbers, larger ones
                        through the channel-data fetch, as the shell sends
                        them); time per message, messages/s and MiB/s
                        from the median.

Runs alternate between contenders after one warm-up launch each; the table
shows medians over the runs and, as ratio, the median of the ratios of each
shell run to the floor run next to it in time. Run as root, from the project
folder (both programs are built only with the option TRELLUNE_BENCH):

    cmake -S . -B build -DTRELLUNE_BENCH=ON && cmake --build build --target bench_shell events_floor
    sudo /usr/bin/python3 bench/events.py --shell build/bench_shell --floor build/events_floor --nice -10
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import sys
import time
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import ProcessGroup, Response, Sandbox, ShellLauncher  # noqa: E402

PAGE = Path(__file__).resolve().parent / "events_page.html"
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin",
            "Cross-Origin-Embedder-Policy": "require-corp",
            "Cache-Control": "no-store"}
LISTENERS = [1, 100, 1000]
STREAMS = [(10000, 100), (100, 64 * 1024)]


def measure_once(sandbox: Sandbox, name: str, binary: Path, config: dict, timeout: float) -> dict:
    token = uuid.uuid4().hex
    text = PAGE.read_text().replace("/*@@CONFIG@@*/ null", json.dumps(dict(config, token=token, contender=name)))
    sandbox.site.reset()
    sandbox.site.route("/", lambda request: Response(200, text, ISOLATED, "text/html; charset=utf-8"))
    ours = lambda r: r.query.get("token") == token and r.query.get("name") in ("result", "error")  # noqa: E731
    group = ProcessGroup()
    try:
        launcher = ShellLauncher(sandbox, group, binary, sandbox.workdir / "bench-logs", sandbox.new_home("data"))
        shell = launcher.launch()
        try:
            done = sandbox.site.wait_for("/api/beacon", timeout=timeout, where=ours)
        except BaseException:
            print(f"--- {name} stderr ---\n{shell.stderr()[-4000:]}", file=sys.stderr)
            raise
        if done.query["name"] == "error":
            raise RuntimeError(f"{name}: the page failed: {done.json().get('message')}")
        if shell.alive():
            shell.request_close()
            try:
                shell.wait_exit(10)
            except AssertionError:
                pass  # the group is ended below
        return done.json()
    finally:
        group.close()


def metrics(result: dict) -> dict:
    out = {"isolated": result["isolated"]}
    for listeners, s in result["events"].items():
        out[f"emit{listeners}"] = s["median"]
        out[f"emit{listeners}_p99"] = s["p99"]
    for count, size in STREAMS:
        ms = result["channels"][f"{count}x{size}"]["median"]
        out[f"us{count}x{size}"] = ms * 1000 / count
        out[f"msgs{count}x{size}"] = count / (ms / 1000)
        out[f"mibs{count}x{size}"] = count * size / (1 << 20) / (ms / 1000)
    return out


def table(shell: list[dict], floor: list[dict], target: float) -> tuple[str, bool]:
    rows, passed = [], True

    def row(label, key, fmt, lower_is_better):
        nonlocal passed
        s = statistics.median(r[key] for r in shell)
        f = statistics.median(r[key] for r in floor)
        per_run = [a[key] / b[key] if lower_is_better else b[key] / a[key] for a, b in zip(shell, floor)]
        ratio = statistics.median(per_run)
        ok = ratio <= target
        passed &= ok
        spread = f"{min(per_run):.2f}-{max(per_run):.2f}"
        rows.append((label, format(s, fmt), format(f, fmt), f"{ratio:.2f}x", spread,
                     f"<= {target:.2f}x", "ok" if ok else "MISSED"))

    for n in LISTENERS:
        row(f"emit to {n} listener{'s' if n > 1 else ''}, median (ms)", f"emit{n}", ".3f", True)
    for count, size in STREAMS:
        label = f"{count} x {size // 1024} KiB" if size >= 1024 else f"{count} x {size} B"
        row(f"channel {label} (us per message)", f"us{count}x{size}", ".1f", True)
        row(f"channel {label} (msg/s)", f"msgs{count}x{size}", ".0f", False)
        row(f"channel {label} (MiB/s)", f"mibs{count}x{size}", ".2f", False)

    header = ("metric", "shell", "floor", "ratio", "runs", "target", "")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "  ".join(str(c).ljust(w) if i == 0 or i >= 5 else str(c).rjust(w)  # noqa: E731
                               for i, (c, w) in enumerate(zip(r, widths)))
    text = "\n".join([line(header), "-" * (sum(widths) + 2 * (len(widths) - 1))] + [line(r) for r in rows])
    return text, passed


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "bench_shell"))
    parser.add_argument("--floor", default=str(ROOT / "build" / "events_floor"))
    parser.add_argument("--runs", type=int, default=3, help="measured launches per contender")
    parser.add_argument("--emit-rounds", type=int, default=300,
                        help="emits with one listener; with N listeners, this over sqrt(N) (at least 10)")
    parser.add_argument("--stream-runs", type=int, default=5, help="streams of each kind per launch")
    parser.add_argument("--target", type=float, default=1.3)
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds per launch")
    parser.add_argument("--json", help="also write every run's metrics to this file")
    parser.add_argument("--nice", type=int, default=0,
                        help="niceness for both contenders (and the fixture site), e.g. -10 on a "
                             "machine busy with other work")
    options = parser.parse_args()

    contenders = {"shell": Path(options.shell).resolve(), "floor": Path(options.floor).resolve()}
    for binary in contenders.values():
        if not os.access(binary, os.X_OK):
            parser.error(f"{binary} is not built")
    config = {"listeners": LISTENERS, "emitRounds": options.emit_rounds, "streams": STREAMS,
              "streamRuns": options.stream_runs}
    short = {"listeners": [1], "emitRounds": 20, "streams": [[100, 100]], "streamRuns": 1}
    runs: dict[str, list[dict]] = {name: [] for name in contenders}
    started = time.monotonic()
    if options.nice:
        os.setpriority(os.PRIO_PROCESS, 0, options.nice)  # inherited by everything started below
    sandbox = Sandbox().enter()
    try:
        for name, binary in contenders.items():  # warm-up launch, not measured
            measure_once(sandbox, name, binary, short, options.timeout)
        for run in range(1, options.runs + 1):
            for name, binary in contenders.items():
                m = metrics(measure_once(sandbox, name, binary, config, options.timeout))
                runs[name].append(m)
                shown = "  ".join(f"{k} {v:.3f}" if k.startswith("emit") and "_" not in k else
                                  f"{k} {v:.0f}" for k, v in m.items() if k.startswith(("emit", "msgs")))
                print(f"run {run}  {name:5s} {shown}", file=sys.stderr, flush=True)
    finally:
        sandbox.close()

    text, passed = table(runs["shell"], runs["floor"], options.target)
    print(f"\nEvents benchmark: medians over {options.runs} runs per contender (one warm-up launch each; "
          f"ratio = median of the paired runs' ratios, 'runs' = their range); {options.emit_rounds} emits "
          f"with one listener, {options.stream_runs} streams of each kind per launch. "
          f"Load average {os.getloadavg()[0]:.1f}; {time.monotonic() - started:.0f} s in all.\n")
    print(text)
    if not all(r["isolated"] for r in runs["shell"] + runs["floor"]):
        print("\nwarning: a page was not cross-origin isolated; its clock ticks in 1 ms steps")
    if options.json:
        Path(options.json).write_text(json.dumps(runs, indent=1))
    print("\nall targets met" if passed else "\nsome targets MISSED")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
