#!/usr/bin/env python3
"""Runs clang-tidy (the committed .clang-tidy) over the project's own .cpp
files, as the build compiles them, and fails on any finding.

    tools/check_tidy.py BUILD_DIR [--clang-tidy PROGRAM] [--jobs N] [FILE...]

The files are the tracked sources of tools/format.sh --list that the build's
compile_commands.json compiles (the generated ones in the build folder are
not checked); headers are checked where the tracked folders hold them. Each
file runs in its own clang-tidy process, one per core; each report is
printed whole, file by file. FILE arguments narrow the run to those files.
The CTest test "tidy" runs it on the test build.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def tracked_sources():
    listed = subprocess.run([os.path.join(ROOT, "tools", "format.sh"), "--list"], check=True,
                            capture_output=True, text=True).stdout.split("\n")
    return [os.path.join(ROOT, name) for name in listed if name]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--clang-tidy", default=shutil.which("clang-tidy-14") or shutil.which("clang-tidy"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("files", nargs="*")
    args = parser.parse_intermixed_args()
    if not args.clang_tidy:
        sys.exit("error: clang-tidy is not installed (Debian package clang-tidy)")
    database = os.path.join(args.build, "compile_commands.json")
    try:
        with open(database, encoding="utf-8") as f:
            compiled = {os.path.realpath(entry["file"]) for entry in json.load(f)}
    except OSError as e:
        sys.exit(f"error: {database}: {e.strerror} (configure with CMAKE_EXPORT_COMPILE_COMMANDS ON)")

    sources = tracked_sources()
    wanted = {os.path.realpath(f) for f in args.files}
    files = [f for f in sources
             if f.endswith(".cpp") and os.path.realpath(f) in compiled and (not wanted or os.path.realpath(f) in wanted)]
    if not files:
        sys.exit("error: no tracked .cpp file is in " + database)
    # Headers are reported where they are tracked: the top folders of the
    # tracked headers (the build folder's generated ones stay out).
    folders = sorted({os.path.relpath(f, ROOT).split(os.sep)[0] for f in sources if f.endswith((".hpp", ".h"))})
    header_filter = "^" + re.escape(ROOT + "/") + "(" + "|".join(re.escape(f) for f in folders) + ")/"

    def tidy(path):
        run = subprocess.run([args.clang_tidy, "-p", args.build, "--quiet", "--header-filter=" + header_filter, path],
                             capture_output=True, text=True)
        # clang-tidy counts the warnings it left out (system headers) on
        # stderr; only the findings matter.
        report = "\n".join(line for line in (run.stdout + run.stderr).splitlines()
                           if not re.match(r"^\d+ warnings? (and \d+ errors? )?generated\.$", line))
        return path, run.returncode, report.strip()

    started = time.monotonic()
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for path, code, report in pool.map(tidy, files):
            if code != 0 or report:
                failed += 1
                print(f"--- {os.path.relpath(path, ROOT)}\n{report}\n", flush=True)
    seconds = time.monotonic() - started
    if failed:
        print(f"tidy: {failed} of {len(files)} files have findings ({seconds:.0f} s)")
        return 1
    print(f"tidy: {len(files)} files clean ({seconds:.0f} s, {args.jobs} jobs)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
