#!/usr/bin/python3
"""The page bridge under a flood, in the real shell inside the sandbox.

Prints, for one launch of the shell on a hosted page:

  in flight     --invocations `invoke('plugin:app|version')` started at once,
                over the "ipc" scheme and then over posted messages (a
                document whose Content-Security-Policy leaves ipc: out):
                how many settled, how many settled more than once, and the
                size of the page's callback registry afterwards;
  wrong key     --wrong-key POSTs on the scheme that carry a wrong invoke key,
                --wrong-key-in-flight at a time, each aborted by the page
                after 150 ms, then the same number sent at once and never
                aborted: the UI process's PSS and RSS before, once the shell
                has seen every request (all but the 16 it holds have
                failed), and --settle seconds later;
  oversized     a POST whose body is one byte over the scheme's cap, and a
                posted message one character over the posted-message cap:
                what the page gets, and whether the shell still answers.

Run as root, from the project folder:

    sudo /usr/bin/python3 bench/bridge_flood.py --shell build/trellune
"""

from __future__ import annotations

import argparse
import json
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))

from sandbox import ProcessGroup, Response, Sandbox, ShellLauncher  # noqa: E402

NO_IPC = {"Content-Security-Policy": "default-src 'self' 'unsafe-inline'; connect-src 'self'"}

PAGE = """<!doctype html><html><body><pre id="log"></pre><script>
'use strict';
const CONFIG = @@CONFIG@@;
const internals = window.__TRELLUNE_INTERNALS__;
const SMALL = 'plugin:app|version';
function beacon(name, data) {
  return fetch('/api/beacon?name=' + name, { method: 'POST', body: JSON.stringify(data || {}) });
}
const go = (name) => fetch('/api/go?name=' + name);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function inFlight(n) {
  const settled = new Array(n).fill(0);
  let ok = 0, failed = 0;
  const started = performance.now();
  await Promise.all(Array.from({ length: n }, (_, i) => internals.invoke(SMALL).then(
    (value) => { settled[i]++; if (value === '0.1.0') ok++; },
    () => { settled[i]++; failed++; })));
  await sleep(500);  // late duplicates would land here
  return { n, ok, failed, ms: performance.now() - started, once: settled.filter((c) => c === 1).length,
           more: settled.filter((c) => c > 1).length, registry: internals.callbacks.size };
}

const WRONG = { 'Content-Type': 'application/json', 'Trellune-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA',
                'Trellune-Callback': '1', 'Trellune-Error': '2' };
function wrongKey(abortAfter) {
  const controller = new AbortController();
  const timer = abortAfter ? setTimeout(() => controller.abort(), abortAfter) : null;
  return fetch('ipc://localhost/' + encodeURIComponent(SMALL),
               { method: 'POST', headers: WRONG, body: '{}', signal: controller.signal })
    .then(() => 'answered', (e) => (e.name === 'AbortError' ? 'aborted' : 'failed'))
    .finally(() => clearTimeout(timer));
}

async function wrongKeyWave(total, inFlightCount) {
  const outcomes = { answered: 0, aborted: 0, failed: 0 };
  let next = 0;
  async function lane() {
    while (next < total) { next++; outcomes[await wrongKey(150)]++; }
  }
  await Promise.all(Array.from({ length: inFlightCount }, lane));
  return outcomes;
}

async function main() {
  try {
    if (CONFIG.phase === 'posted') {
      await beacon('posted', await inFlight(CONFIG.invocations));
      const big = await new Promise((resolve) => {
        console.error = (...args) => resolve(args.map(String).join(' '));
        window.webkit.messageHandlers.ipc.postMessage('x'.repeat(CONFIG.postedCap + 1));
        setTimeout(() => resolve('(no console error)'), 10000);
      });
      await beacon('posted-oversized', { console: big, after: await internals.invoke(SMALL) });
      return;
    }
    await beacon('scheme', await inFlight(CONFIG.invocations));
    await go('aborted');
    await beacon('aborted', await wrongKeyWave(CONFIG.wrongKey, CONFIG.wrongKeyInFlight));
    await go('pending');
    // Sent all at once and never aborted: wait until the shell has seen them
    // all (all but the ones it holds have failed), or two minutes.
    const seen = { answered: 0, aborted: 0, failed: 0 };
    for (let i = 0; i < CONFIG.wrongKey; i++) wrongKey(0).then((o) => seen[o]++);
    const started = performance.now();
    while (seen.answered + seen.failed < CONFIG.wrongKey - 16 && performance.now() - started < 120000) await sleep(250);
    await beacon('pending', Object.assign(seen, { pending: CONFIG.wrongKey - seen.answered - seen.failed }));
    await go('oversized');
    const body = new Uint8Array(CONFIG.schemeCap + 1);
    const response = await fetch('ipc://localhost/' + encodeURIComponent(SMALL), { method: 'POST', body,
      headers: Object.assign({}, WRONG, { 'Content-Type': 'application/octet-stream' }) });
    await beacon('oversized', { status: response.status, text: await response.text(),
                                after: await internals.invoke(SMALL) });
    location.href = '/posted';
  } catch (e) {
    await beacon('error', { message: String(e && e.stack || e) });
  }
}
main();
</script></body></html>"""


def memory_kib(pid: int) -> tuple[int, int]:
    values = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        key, _, rest = line.partition(":")
        if key in ("Pss", "Rss"):
            values[key] = int(rest.split()[0])
    return values["Pss"], values["Rss"]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=str(ROOT / "build" / "trellune"))
    parser.add_argument("--invocations", type=int, default=10000)
    parser.add_argument("--wrong-key", type=int, default=100000)
    parser.add_argument("--wrong-key-in-flight", type=int, default=500)
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--timeout", type=float, default=900.0)
    options = parser.parse_args()

    config = {"invocations": options.invocations, "wrongKey": options.wrong_key,
              "wrongKeyInFlight": options.wrong_key_in_flight,
              "schemeCap": 64 << 20, "postedCap": 64 << 20}
    sandbox = Sandbox().enter()
    gates = {name: threading.Event() for name in ("aborted", "pending", "oversized")}

    def page(phase: str):
        text = PAGE.replace("@@CONFIG@@", json.dumps(dict(config, phase=phase)))
        return lambda request: Response(200, text, NO_IPC if phase == "posted" else {},
                                        "text/html; charset=utf-8")

    def gate(request):
        gates[request.query["name"]].wait(options.timeout)
        return Response(200, "", {}, "text/plain")

    sandbox.site.route("/", page("scheme"))
    sandbox.site.route("/posted", page("posted"))
    sandbox.site.route("/api/go", gate)
    group = ProcessGroup()
    try:
        shell = ShellLauncher(sandbox, group, Path(options.shell).resolve(), sandbox.workdir / "flood-logs",
                              sandbox.new_home("data")).launch()

        def beacon(name: str) -> dict:
            found = sandbox.site.wait_for("/api/beacon", timeout=options.timeout,
                                          where=lambda r: r.query.get("name") in (name, "error"))
            if found.query["name"] == "error":
                raise RuntimeError(found.json()["message"])
            return found.json()

        def mib(pid: int) -> str:
            pss, rss = memory_kib(pid)
            return f"PSS {pss / 1024:7.1f} MiB  RSS {rss / 1024:7.1f} MiB"

        def in_flight(label: str, r: dict):
            print(f"{label:8} {r['n']} in flight: {r['ok']} ok, {r['failed']} failed, settled once {r['once']}, "
                  f"more than once {r['more']}, registry after {r['registry']}, {r['ms']:.0f} ms", flush=True)

        in_flight("scheme", beacon("scheme"))
        time.sleep(options.settle)
        for wave in ("aborted", "pending"):
            before = memory_kib(shell.pid)
            print(f"wrong key, {wave}: before      {mib(shell.pid)}", flush=True)
            started = time.monotonic()
            gates[wave].set()
            outcome = beacon(wave)
            print(f"wrong key, {wave}: after {options.wrong_key} in {time.monotonic() - started:.0f} s  "
                  f"{mib(shell.pid)}  page saw {outcome}", flush=True)
            time.sleep(options.settle)
            after = memory_kib(shell.pid)
            print(f"wrong key, {wave}: settled     {mib(shell.pid)}  "
                  f"growth PSS {(after[0] - before[0]) / 1024:+.1f} MiB", flush=True)
        gates["oversized"].set()
        print(f"oversized scheme body: {beacon('oversized')}", flush=True)
        stderr_lines = shell.stderr().count("wrong invoke key")
        print(f"stderr lines about a wrong key: {stderr_lines}", flush=True)

        in_flight("posted", beacon("posted"))
        print(f"oversized posted message: {beacon('posted-oversized')}", flush=True)
        return 0
    finally:
        group.close()
        sandbox.close()


if __name__ == "__main__":
    sys.exit(main())
