#!/usr/bin/python3
"""Moving between pages: the time per page of a chain of same-origin page
loads, in the shell and in a bare web view, side by side in one run.

Both programs start on the hosted address inside the sandbox (tools/sandbox),
where the fixture site serves a start page instead of the demo page. After
--settle seconds (start-up work out of the way) the start page opens the
first page of the chain; each page's load event opens the next one, on the
same origin, until the --pages-th, whose load event reports the time since
the start page left (the page's own clock) and goes back to the start page
for the next round. Every page is a small document with a heading, a few
paragraphs and a list; in the second chain each page also holds --frames
same-origin frames (its load event waits for them). Nothing is cached
(no-store), so every page and frame comes from the site. Beside the time,
the CPU time that each process (UI, network, web; all web processes
together) spent per page over the launch's rounds, which depends much less
on the machine's load than the time does.

The bare window is bench/bare_webview.c, built with the option TRELLUNE_BENCH:

    cmake -S . -B build -DTRELLUNE_BENCH=ON && cmake --build build --target trellune bare_webview
    sudo /usr/bin/python3 bench/page_chain.py --shell build/trellune --bare build/bare_webview

Launches alternate between the contenders (one warm-up launch of each
first); a launch's figure is the median of its rounds, the table shows the
median over the launches and, as ratio, the median of the ratios of each
shell launch to the bare launch next to it in time.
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

from sandbox import ProcessGroup, Response, Sandbox, ShellLauncher, HOSTED_URL  # noqa: E402
from startup import ROLES, cpu_ms, descendants, role_of  # noqa: E402

NO_STORE = {"Cache-Control": "no-store"}

START = """<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Start</title></head>
<body><p>Start</p><script>
const config = /*@@CONFIG@@*/ null;
const round = Number(new URLSearchParams(location.search).get('round') || '0');
addEventListener('load', () => {
  if (round === 0) navigator.sendBeacon('/api/beacon?name=ready&token=' + config.token, '{}');
  if (round >= config.rounds) {
    navigator.sendBeacon('/api/beacon?name=finished&token=' + config.token, '{}');
    return;
  }
  setTimeout(() => {
    location.href = '/chain?k=1&round=' + round + '&t0=' + Date.now();
  }, round === 0 ? config.settle * 1000 : 50);
});
</script></body></html>"""

PAGE = """<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Page @@K@@</title>
<style>body {{ font: 15px sans-serif; margin: 2em; }} li {{ margin: 0.2em 0; }}</style></head>
<body><h1>Page @@K@@ of the chain</h1>
<p>Cards move between lists as work goes on; each list keeps its own order.</p>
<p>Due dates, labels and the people on a card travel with it.</p>
<ul><li>Backlog</li><li>In progress</li><li>Review</li><li>Done</li></ul>
@@FRAMES@@
<script>
const config = /*@@CONFIG@@*/ null;
const query = new URLSearchParams(location.search);
const k = Number(query.get('k')), round = query.get('round'), t0 = Number(query.get('t0'));
addEventListener('load', () => {
  if (k < config.pages) {
    location.href = '/chain?k=' + (k + 1) + '&round=' + round + '&t0=' + t0;
    return;
  }
  const ms = Date.now() - t0;
  navigator.sendBeacon('/api/beacon?name=round&token=' + config.token,
                       JSON.stringify({ round: Number(round), ms }));
  location.href = '/?round=' + (Number(round) + 1);
});
</script></body></html>"""

FRAME = """<!doctype html><html lang="en"><head><meta charset="utf-8"></head>
<body style="font: 13px sans-serif"><p>Frame</p></body></html>"""


class Contender:
    def __init__(self, name: str, binary: Path, args: list[str]):
        self.name, self.binary, self.args = name, binary, args
        self.per_page: dict[int, list[float]] = {}  # frames per page -> ms per page, one per launch
        self.cpu: dict[int, list[dict]] = {}  # frames per page -> CPU ms per page and role, one per launch


def cpu_by_role(ui: int) -> dict[str, float]:
    out: dict[str, float] = {}
    for pid in descendants(ui):
        role = role_of(pid, ui)
        out[role] = out.get(role, 0.0) + cpu_ms(pid)
    return out


def serve(site, config: dict):
    text = json.dumps(config)
    start = START.replace("/*@@CONFIG@@*/ null", text)
    frames = "".join(f'<iframe src="/frame?j={j}" width="120" height="60"></iframe>'
                     for j in range(config["frames"]))
    page = PAGE.replace("{{", "{").replace("}}", "}").replace("/*@@CONFIG@@*/ null", text) \
               .replace("@@FRAMES@@", frames)

    def chain(request):
        return Response(200, page.replace("@@K@@", request.query.get("k", "?")), NO_STORE)

    site.route("/", Response(200, start, NO_STORE))
    site.route("/chain", chain)
    site.route("/frame", Response(200, FRAME, NO_STORE))


def measure_once(sandbox: Sandbox, contender: Contender, data_home: Path, frames: int,
                 options) -> tuple[float, dict]:
    """One launch: the median over its rounds of the milliseconds per page,
    and the CPU milliseconds per page of each role over all rounds."""
    site = sandbox.site
    site.reset()
    token = uuid.uuid4().hex
    serve(site, {"token": token, "pages": options.pages, "frames": frames,
                 "rounds": options.rounds, "settle": options.settle})
    ours = lambda name: lambda r: r.query.get("token") == token and r.query.get("name") == name
    with ProcessGroup() as group:
        launcher = ShellLauncher(sandbox, group, contender.binary, sandbox.workdir / "bench-logs", data_home)
        shell = launcher.launch(args=contender.args)
        timeout = 60 + options.settle + options.rounds * options.pages * (1 + frames)
        site.wait_for("/api/beacon", timeout=60, where=ours("ready"))
        before = cpu_by_role(shell.pid)
        site.wait_for("/api/beacon", timeout=timeout, where=ours("finished"))
        after = cpu_by_role(shell.pid)
        pages = options.rounds * options.pages
        cpu = {role: (after.get(role, 0.0) - before.get(role, 0.0)) / pages for role in after}
        rounds = [r.json()["ms"] / options.pages for r in site.requests("/api/beacon") if ours("round")(r)]
        if not shell.alive():
            raise RuntimeError(f"{contender.name} ended: {shell.stderr()[-2000:]}")
        shell.request_close()
        shell.wait_exit(15)
    return statistics.median(rounds), cpu


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--bare", default=str(ROOT / "build" / "bare_webview"))
    parser.add_argument("--runs", type=int, default=5, help="measured launches per contender and chain")
    parser.add_argument("--rounds", type=int, default=3, help="chains per launch")
    parser.add_argument("--pages", type=int, default=40)
    parser.add_argument("--frames", type=int, default=8, help="same-origin frames per page of the second chain")
    parser.add_argument("--settle", type=float, default=2.0, help="seconds on the start page before the first chain")
    options = parser.parse_args()
    for binary in (options.shell, options.bare):
        if not os.access(binary, os.X_OK):
            parser.error(f"{binary} is not built")

    contenders = [Contender("trellune", Path(options.shell).resolve(), []),
                  Contender("bare web view", Path(options.bare).resolve(), [HOSTED_URL])]
    chains = (0, options.frames)
    started = time.monotonic()
    sandbox = Sandbox().enter()
    try:
        homes = {c.name: sandbox.new_home("data") for c in contenders}
        for contender in contenders:  # warm-up launch, not measured
            measure_once(sandbox, contender, homes[contender.name], 0,
                         argparse.Namespace(**{**vars(options), "rounds": 1, "settle": 0.5}))
        for run in range(1, options.runs + 1):
            for frames in chains:
                for contender in contenders:
                    ms, cpu = measure_once(sandbox, contender, homes[contender.name], frames, options)
                    contender.per_page.setdefault(frames, []).append(ms)
                    contender.cpu.setdefault(frames, []).append(cpu)
                    print(f"run {run}  {contender.name:14s} {frames} frames: {ms:6.1f} ms per page; CPU "
                          + ", ".join(f"{role} {cpu.get(role, 0):.2f}" for role, _ in ROLES) + " ms per page",
                          file=sys.stderr, flush=True)
    finally:
        sandbox.close()

    print(f"\nChains of {options.pages} same-origin page loads, {options.rounds} per launch, "
          f"{options.runs} launches per contender; {os.cpu_count()} cores, load average "
          f"{os.getloadavg()[0]:.1f}; {time.monotonic() - started:.0f} s in all.\n")
    header = f"{'chain':28s} {'shell (ms/page)':>16s} {'bare (ms/page)':>15s} {'ratio':>7s}  shell min-max"
    print(header)
    print("-" * len(header))
    shell, bare = contenders
    for frames in chains:
        s, b = shell.per_page[frames], bare.per_page[frames]
        ratio = statistics.median(x / y for x, y in zip(s, b))
        label = f"{frames} frames per page" if frames else "plain pages"
        print(f"{label:28s} {statistics.median(s):16.1f} {statistics.median(b):15.1f} {ratio:7.3f}  "
              f"{min(s):.1f}-{max(s):.1f}")
        for role, _ in ROLES + (("total", None),):
            pick = (lambda c: sum(c.values())) if role == "total" else (lambda c, r=role: c.get(r, 0.0))
            sc, bc = [pick(c) for c in shell.cpu[frames]], [pick(c) for c in bare.cpu[frames]]
            cpu_ratio = statistics.median(x / y for x, y in zip(sc, bc) if y)
            print(f"  CPU per page, {role:13s} {statistics.median(sc):16.2f} {statistics.median(bc):15.2f} "
                  f"{cpu_ratio:7.3f}")
    print("\n(ratio: median of each shell launch over the bare launch next to it in time)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
