"""Every code block of docs/hosted-app.md, run the way its first line says.

A block opens with ```LANG KIND [PATH]; the kinds:

- file PATH: written to PATH in a fresh project (the page in dist/, tsconfig.json);
- unit PATH: a node test, written to PATH and run with `node --test` (jsdom from
  Debian's node-jsdom, the page API package installed from its tarball);
- check: TypeScript, compiled by tsc with the project's tsconfig.json against
  the installed package;
- run: shell commands, run with `sh -eu` in the project, in the guide's order,
  once every block with a PATH is written (the tarball is in the project, as
  the guide has the reader copy it);
- kit: a tools/dev.sh command, run in the project with the repository's
  tools/dev.sh and no display: `serve` and `proxy` must print a screenshot
  line and end with status 0 (`proxy` goes to a small server started here on
  the URL's port); the `--webdriver` form, on a free port in place of the
  guide's, is the driver of the e2e blocks;
- e2e PATH: a test of the page in the shell, written to PATH and run with
  pytest (Python) or `node --test` (JavaScript), TRELLUNE_WEBDRIVER naming the
  kit's driver;
- norun: a command that installs on the system; not run.

The kit's blocks are skipped, saying why, in a tree without tools/dev.sh.
"""

import functools
import http.server
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
GUIDE = ROOT / "docs" / "hosted-app.md"
KIT = ROOT / "tools" / "dev.sh"
KINDS = {"file", "unit", "check", "run", "kit", "e2e", "norun"}
KIT_TIMEOUT = 240  # seconds for the kit to come up, or to make its screenshot


class Block:
    def __init__(self, line, lang, kind, path, text):
        self.line, self.lang, self.kind, self.path, self.text = line, lang, kind, path, text

    @property
    def name(self):
        return f"line{self.line}-{self.lang}-{self.kind}"


def read_blocks():
    """The guide's fenced blocks in order; a block without a known kind keeps kind None."""
    blocks, lines = [], GUIDE.read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        opening = re.match(r"^```(.*)$", lines[i])
        if not opening:
            i += 1
            continue
        words = opening.group(1).split()
        end = next(j for j in range(i + 1, len(lines)) if lines[j].startswith("```"))
        lang = words[0] if words else ""
        kind = words[1] if len(words) > 1 and words[1] in KINDS else None
        path = words[2] if len(words) > 2 else None
        blocks.append(Block(i + 1, lang, kind, path, "\n".join(lines[i + 1:end]) + "\n"))
        i = end + 1
    return blocks


BLOCKS = read_blocks()


def run(command, cwd, timeout=300, env=None, **kwargs):
    return subprocess.run(command, cwd=cwd, env=env, timeout=timeout, capture_output=True, text=True, **kwargs)


def output_of(result):
    return f"exit status {result.returncode}\n{result.stdout}\n{result.stderr}"


def node_env():
    return {**os.environ, "NODE_PATH": "/usr/share/nodejs"}


@pytest.fixture(scope="session")
def project(request):
    """The guide's project: the tarball, every block with a path written, the run blocks run."""
    build, work = request.config.build_dir, request.config.work_dir
    typescript = run(["sh", str(ROOT / "tools" / "typescript.sh"), str(work / "tools")], cwd=ROOT)
    assert typescript.returncode == 0, output_of(typescript)
    folder = work / "project"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    packed = run(["sh", str(ROOT / "tools" / "pack_page_api.sh"), str(build), str(folder)], cwd=folder)
    assert packed.returncode == 0, output_of(packed)
    (folder / "package.json").write_text(json.dumps({"name": "hosted-app", "version": "1.0.0", "private": True}))
    for block in BLOCKS:
        if block.path:
            target = folder / block.path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(block.text, encoding="utf-8")
    outcomes = {}
    for block in BLOCKS:
        if block.kind == "run":
            outcomes[block.line] = run(["sh", "-eu", "-c", block.text], cwd=folder, env=node_env())
    return {"folder": folder, "tsc": typescript.stdout.strip(), "runs": outcomes}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def kit_command(block, port=None):
    """The block's command with the repository's tools/dev.sh and, given one, another driver port."""
    text = block.text.strip().replace("tools/dev.sh", str(KIT), 1)
    if port is not None:
        text = re.sub(r"--webdriver \d+", f"--webdriver {port}", text)
    return text


def kit_env():
    """No display: the kit's own X server, and a screenshot for the forms without --webdriver."""
    return {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}


class KitProcess:
    """One kit run in its own process group; a thread reads its output line by line."""

    def __init__(self, command, cwd):
        self.lines = []
        self.queue = queue.Queue()
        # exec: the status is the kit's own, not that of a shell taken down by the SIGINT.
        self.process = subprocess.Popen(["sh", "-c", "exec " + command], cwd=cwd, env=kit_env(),
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.queue.put(line)
        self.queue.put(None)

    def wait_for_line(self, pattern, timeout):
        """The first line matching `pattern`, or None when the kit ends or the time is up first."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                return None
            self.lines.append(line)
            if re.search(pattern, line):
                return line

    def stop(self):
        """SIGINT, as Ctrl+C; the exit status, after the group is gone."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGINT)
        try:
            status = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            status = self.process.wait()
        self.reader.join(timeout=10)
        while not self.queue.empty():
            line = self.queue.get()
            if line is not None:
                self.lines.append(line)
        return status

    def transcript(self):
        return "".join(self.lines)


def require_kit():
    if not KIT.exists():
        pytest.skip("tools/dev.sh is not in this tree: the developer kit's blocks need it")


@pytest.fixture(scope="session")
def driver(project):
    """The kit's WebDriver service, started from the guide's --webdriver block."""
    require_kit()
    block = next(b for b in BLOCKS if b.kind == "kit" and "--webdriver" in b.text)
    port = free_port()
    kit = KitProcess(kit_command(block, port), project["folder"])
    ready = kit.wait_for_line(r": ready$", KIT_TIMEOUT)
    if ready is None:
        kit.stop()
        pytest.fail(f"the kit did not get ready:\n{kit.transcript()}")
    yield {"url": f"http://127.0.0.1:{port}", "kit": kit}
    status = kit.stop()
    assert status == 0, f"the kit did not end cleanly on SIGINT:\n{kit.transcript()}"


def check_run(block, project):
    result = project["runs"][block.line]
    assert result.returncode == 0, output_of(result)


def check_typescript(block, project):
    folder = project["folder"] / "check"
    folder.mkdir(exist_ok=True)
    source = folder / f"block_{block.line}.ts"
    # A module of its own, so that the blocks' names do not meet.
    source.write_text(block.text + "export {};\n", encoding="utf-8")
    config = folder / f"tsconfig.{block.line}.json"
    config.write_text(json.dumps({"extends": "../tsconfig.json", "files": [source.name]}))
    result = run([str(project["tsc"]), "-p", str(config)], cwd=project["folder"])
    assert result.returncode == 0, output_of(result)


def check_unit(block, project):
    result = run(["node", "--test", block.path], cwd=project["folder"], env=node_env())
    assert result.returncode == 0, output_of(result)


def check_e2e(block, project, driver):
    env = {**node_env(), "TRELLUNE_WEBDRIVER": driver["url"], "PYTHONDONTWRITEBYTECODE": "1"}
    if block.lang == "python":
        command = ["/usr/bin/python3", "-m", "pytest", "-q", "-p", "no:cacheprovider", block.path]
    else:
        command = ["node", "--test", block.path]
    result = run(command, cwd=project["folder"], env=env)
    assert result.returncode == 0, output_of(result)


def serving(port, folder):
    """A small HTTP server of `folder` on the loopback port, as a developer's dev server."""
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(folder))
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        pytest.skip(f"port {port} of the guide's dev server is taken here ({error})")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def check_kit(block, project, request):
    require_kit()
    if "--webdriver" in block.text:
        request.getfixturevalue("driver")
        return
    server = None
    proxied = re.search(r"proxy http://127\.0\.0\.1:(\d+)", block.text)
    if proxied:
        server = serving(int(proxied.group(1)), project["folder"] / "dist")
    kit = KitProcess(kit_command(block), project["folder"])
    try:
        shot = kit.wait_for_line(r": screenshot (\S+)$", KIT_TIMEOUT)
        status = kit.stop()
        assert shot is not None and status == 0, f"no screenshot and a clean end:\n{kit.transcript()}"
        path = Path(shot.rsplit(" ", 1)[1].strip())
        assert path.stat().st_size > 0, f"empty screenshot {path}"
        path.unlink()
    finally:
        if server:
            server.shutdown()
            server.server_close()


def test_every_block_says_how_it_is_run():
    for block in BLOCKS:
        assert block.kind is not None, (
            f"the block at line {block.line} does not say how it is run (```{block.lang} KIND, KIND one of "
            f"{', '.join(sorted(KINDS))})")
        if block.kind in ("file", "unit", "e2e"):
            assert block.path, f"the {block.kind} block at line {block.line} names no file"


# Blocks with a file of their own are written by the project; the unit and
# e2e blocks run them. The norun blocks install on the system.
RUN = [b for b in BLOCKS if b.kind in ("unit", "check", "run", "kit", "e2e")]


@pytest.mark.parametrize("block", RUN, ids=[b.name for b in RUN])
def test_guide_block(block, request):
    project = request.getfixturevalue("project")
    if block.kind == "run":
        check_run(block, project)
    elif block.kind == "check":
        check_typescript(block, project)
    elif block.kind == "unit":
        check_unit(block, project)
    elif block.kind == "kit":
        check_kit(block, project, request)
    elif block.kind == "e2e":
        check_e2e(block, project, request.getfixturevalue("driver"))
