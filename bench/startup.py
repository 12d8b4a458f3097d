#!/usr/bin/python3
"""Start-up time and memory of the shell, side by side with a bare web view.

Both programs load the same hosted page inside the sandbox (tools/sandbox):
the demo page, with a short script added at its end that reports the page's
navigation timing and, when the harness asks, gives a new text field focus.
For each run we measure:
  - wall time from exec to the page's load event (the demo page reports its
    load with a request that the fixture site timestamps on arrival);
  - the breakdown of that time: exec to navigation start (the page's time
    origin) and navigation start to the load event, and per process (UI,
    network, web) when it started after exec (whole ticks of the kernel's
    clock, 10 ms) and the CPU time it had used by the load event;
  - total PSS (/proc/<pid>/smaps_rollup) of the program and all its
    descendants (web and network processes), once the page has settled, and
    again once a text field has had the page's focus for a while (what the
    first use of an editable element costs).
With --cpus 0,1 both contenders run on those cores only (taskset), as on a
two-core machine.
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
    sudo /usr/bin/python3 bench/startup.py --cpus 0,1
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import ProcessGroup, Response, Sandbox, ShellLauncher, HOSTED_URL, descendants  # noqa: E402

IDENTIFIER = "fr.trellune.desktop"
HOSTED_HOST = "trellune.webapps.example"
COOKIE_MARK = "# Trellune cookie mirror"
TICK_S = 1 / os.sysconf("SC_CLK_TCK")

# Added at the end of the demo page: its navigation timing once the load event
# is over, and a text field that takes the focus when the harness answers
# /bench/focus (held open until then).
PROBE = """<script>
(() => {
  const beacon = (name, data) => fetch('/api/beacon?name=' + name,
    { method: 'POST', body: JSON.stringify(data || {}), keepalive: true });
  addEventListener('load', () => setTimeout(async () => {
    const nav = performance.getEntriesByType('navigation')[0];
    beacon('timing', { origin: performance.timeOrigin, responseStart: nav.responseStart,
                       domContentLoaded: nav.domContentLoadedEventStart, load: nav.loadEventStart });
    await (await fetch('/bench/focus', { cache: 'no-store' })).text();
    const field = document.createElement('textarea');
    document.body.append(field);
    field.focus();
    beacon('focused', { active: document.activeElement === field });
  }, 0));
})();
</script>"""

ROLES = (("UI", None), ("network", "WebKitNetworkPr"), ("web", "WebKitWebProces"))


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


def process_name(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/stat").read_text().split("(", 1)[1].rsplit(")", 1)[0]
    except OSError:
        return "?"


def started_s(pid: int) -> float:
    """When the process started, in seconds of CLOCK_BOOTTIME (whole clock ticks)."""
    return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[19]) * TICK_S


def cpu_ms(pid: int) -> float:
    """CPU time of all threads of `pid` so far (scheduler statistics, in ns)."""
    total = 0
    try:
        for task in os.scandir(f"/proc/{pid}/task"):
            try:
                total += int(Path(task.path, "schedstat").read_text().split()[0])
            except OSError:
                pass
    except OSError:
        pass
    return total / 1e6


def breakdown(ui: int, exec_boot: float) -> dict:
    """Per role: start after exec (ms) and CPU time so far (ms); the first
    process of a role counts (the web process of the page)."""
    out = {}
    for pid in descendants(ui):
        name = process_name(pid)
        for role, prefix in ROLES:
            if role in out or (pid != ui if prefix is None else not name.startswith(prefix)):
                continue
            try:
                out[role] = {"start": (started_s(pid) - exec_boot) * 1000, "cpu": cpu_ms(pid)}
            except OSError:
                pass
    return out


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
        self.runs: list[dict] = []

    def values(self, key: str) -> list[float]:
        return [run[key] for run in self.runs if run.get(key) is not None]


def serve_page(site, focus: threading.Event):
    page = (ROOT / "webapp" / "index.html").read_text().replace("</body>", PROBE + "\n</body>")
    site.route("/", page)

    def focus_now(request):
        focus.wait(120)
        return Response(200, "now", {"Cache-Control": "no-store"}, "text/plain")

    site.route("/bench/focus", focus_now)


def role_of(pid: int, ui: int) -> str:
    if pid == ui:
        return "UI"
    name = process_name(pid)
    return next((role for role, prefix in ROLES if prefix and name.startswith(prefix)), "other")


def total_pss_mib(pid: int) -> tuple[float, int, dict]:
    """Total PSS of `pid` and its descendants, their number, and PSS per role."""
    pids = descendants(pid)
    roles: dict[str, float] = {}
    for p in pids:
        role = role_of(p, pid)
        roles[role] = roles.get(role, 0.0) + pss_kib(p) / 1024
    return sum(roles.values()), len(pids), roles


def save_smaps(pid: int, folder: Path | None, stem: str) -> None:
    """Copies /proc/<pid>/smaps of `pid` and its descendants into `folder`."""
    if folder is None:
        return
    folder.mkdir(parents=True, exist_ok=True)
    for p in descendants(pid):
        try:
            text = Path(f"/proc/{p}/smaps").read_text()
        except OSError:
            continue
        (folder / f"{stem}-{role_of(p, pid)}-{p}.smaps").write_text(text)


def measure_once(sandbox: Sandbox, contender: Contender, run: int, settle: float,
                 fonts: Path | None, cpus: str | None, smaps: Path | None = None) -> dict:
    site = sandbox.site
    site.reset()
    focus = threading.Event()
    serve_page(site, focus)
    try:
        with ProcessGroup() as group:
            launcher = ShellLauncher(sandbox, group, contender.binary,
                                     sandbox.workdir / "bench-logs", contender.data_home)
            extra = dict(contender.extra)
            if fonts:  # the font cache that the warm-up built
                cache = launcher.home / ".cache"
                shutil.copytree(fonts, cache / "fontconfig")
                extra["XDG_CACHE_HOME"] = str(cache)
            env = launcher.env(extra=extra)
            binary, args = contender.binary, contender.args
            if cpus:  # taskset execs the program in the same process
                binary, args = Path(shutil.which("taskset")), ["-c", cpus, str(contender.binary), *args]
            boot_minus_mono = time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic()
            wall_minus_mono = time.time() - time.monotonic()
            shell = launcher.launch(env=env, args=args, binary=binary)
            loaded = site.wait_for("/api/session", timeout=60)
            out = {"load": (loaded.time - shell.started) * 1000}
            out["processes"] = breakdown(shell.pid, shell.started + boot_minus_mono)
            timing = site.wait_for("/api/beacon", timeout=30,
                                   where=lambda r: r.query.get("name") == "timing").json()
            out["nav_start"] = (timing["origin"] / 1000 - wall_minus_mono - shell.started) * 1000
            out["nav_to_load"] = timing["load"]
            out["nav_to_response"] = timing["responseStart"]
            out["response_to_dcl"] = timing["domContentLoaded"] - timing["responseStart"]
            out["dcl_to_load"] = timing["load"] - timing["domContentLoaded"]
            time.sleep(settle)
            out["pss"], out["count"], roles = total_pss_mib(shell.pid)
            out.update({f"{role}_pss": mib for role, mib in roles.items()})
            save_smaps(shell.pid, smaps, f"{contender.name}-{run}-settled")
            focus.set()
            focused = site.wait_for("/api/beacon", timeout=30,
                                    where=lambda r: r.query.get("name") == "focused").json()
            time.sleep(min(settle, 2.0))
            if focused.get("active"):
                out["pss_focus"], _, roles = total_pss_mib(shell.pid)
                out.update({f"{role}_pss_focus": mib for role, mib in roles.items()})
                save_smaps(shell.pid, smaps, f"{contender.name}-{run}-focused")
            else:
                out["pss_focus"] = None
            if not shell.alive():
                raise RuntimeError(f"{contender.name} ended during run {run}: {shell.stderr()[-2000:]}")
            shell.request_close()
            shell.wait_exit(15)
    finally:
        focus.set()  # lets a held request go
    return out


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--bare", default=str(ROOT / "build" / "bare_webview"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds between the load event and the memory reading")
    parser.add_argument("--cookies", type=int, default=300,
                        help="stored cookies in each contender's persistent data folder")
    parser.add_argument("--cpus", help="run both contenders on these cores only (taskset -c), e.g. 0,1")
    parser.add_argument("--smaps", help="save every process's /proc/<pid>/smaps at both memory readings "
                                        "into this folder (CONTENDER-RUN-READING-ROLE-PID.smaps)")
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
            measure_once(sandbox, contender, 0, 0.5, None, options.cpus)
            warm = sandbox.workdir / "cache" / "fontconfig"
            fonts = warm if warm.exists() else fonts
            if contender is contenders[0] and options.cookies:
                # The bare window starts from the same cookie database.
                bare_folder.mkdir(mode=0o700, parents=True, exist_ok=True)
                shutil.copy2(shell_folder / "cookies.sqlite", bare_folder / "cookies.sqlite")
        smaps = Path(options.smaps).resolve() if options.smaps else None
        for run in range(1, options.runs + 1):
            for contender in contenders:
                m = measure_once(sandbox, contender, run, options.settle, fonts, options.cpus, smaps)
                for role, p in m.pop("processes").items():
                    m[f"{role}_start"], m[f"{role}_cpu"] = p["start"], p["cpu"]
                contender.runs.append(m)
                focus = f"{m['pss_focus']:6.1f}" if m["pss_focus"] is not None else "   n/a"
                print(f"run {run:2d}  {contender.name:14s} load {m['load']:7.0f} ms "
                      f"(nav start {m['nav_start']:5.0f} + {m['nav_to_load']:5.0f})  "
                      f"PSS {m['pss']:6.1f} MiB, after a focus {focus} MiB  ({m['count']} processes)",
                      file=sys.stderr, flush=True)
        kept = stored_cookie_names(shell_folder) if options.cookies else set()
    finally:
        sandbox.close()

    print(f"\nMedians over {options.runs} runs (after one warm-up launch each); page "
          f"{HOSTED_URL}, PSS read {options.settle:g} s after the load event and again after a "
          f"text field's focus; persistent data folders with {options.cookies} stored cookies; "
          f"{'cores ' + options.cpus if options.cpus else f'{os.cpu_count()} cores'}, "
          f"load average {os.getloadavg()[0]:.1f}.\n")
    shell, bare = contenders
    rows = [("exec to load event (ms)", "load", ".0f"),
            ("  exec to navigation start", "nav_start", ".0f"),
            ("  navigation start to load", "nav_to_load", ".0f"),
            ("    to the first byte of the page", "nav_to_response", ".0f"),
            ("    first byte to DOMContentLoaded", "response_to_dcl", ".0f"),
            ("    DOMContentLoaded to load", "dcl_to_load", ".0f")]
    for role, prefix in ROLES:
        if prefix is not None:  # the UI process is the one started at exec
            rows.append((f"  {role} process started after exec", f"{role}_start", ".0f"))
        rows.append((f"  {role} process CPU by load (ms)", f"{role}_cpu", ".0f"))
    rows.append(("total PSS, settled (MiB)", "pss", ".1f"))
    rows += [(f"  {role} process", f"{role}_pss", ".1f") for role, _ in ROLES]
    rows.append(("total PSS, after a focus (MiB)", "pss_focus", ".1f"))
    rows += [(f"  {role} process", f"{role}_pss_focus", ".1f") for role, _ in ROLES]
    rows.append(("processes", "count", ".0f"))
    header = f"{'':38s} {'shell':>8s} {'bare':>8s} {'ratio':>7s} {'paired':>7s}   shell min-max"
    print(header)
    print("-" * len(header))
    for label, key, fmt in rows:
        s_values, b_values = shell.values(key), bare.values(key)
        if not s_values or not b_values:
            print(f"{label:38s} {'n/a':>8s}")
            continue
        s_med, b_med = statistics.median(s_values), statistics.median(b_values)
        pairs = [a[key] / b[key] for a, b in zip(shell.runs, bare.runs)
                 if a.get(key) is not None and b.get(key)]
        ratio = f"{s_med / b_med:.3f}" if b_med else "-"
        paired = f"{statistics.median(pairs):.3f}" if pairs else "-"
        print(f"{label:38s} {s_med:8{fmt}} {b_med:8{fmt}} {ratio:>7s} {paired:>7s}   "
              f"{min(s_values):{fmt}}-{max(s_values):{fmt}}")
    print("\n(ratio: of the medians; paired: median of each shell run over the bare run next to it)")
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
