#!/usr/bin/env python3
"""Checks the include rule: a source file includes headers only of the folders its library reaches.

    check_includes.py --rules build/include_rules.txt --root .

The rules file, which the build writes from the libraries' link graph
(cmake/layers.cmake), has one line per library folder: the folder, a colon,
then every folder its files may include (its own among them). Each
`#include "folder/..."` or `#include <folder/...>` in a .cpp, .hpp, .h or .c
file under a listed folder that names another listed folder it may not
include is printed with its file and line; the exit status is 1 if there is
any. Includes of other paths (system headers, generated headers) are not
the rule's business.
"""

from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".c"}


def read_rules(path: Path) -> dict[str, set[str]]:
    rules = {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip():
            continue
        folder, sep, allowed = line.partition(":")
        if not sep:
            raise SystemExit(f"{path}:{number}: expected 'folder: allowed folders', got {line!r}")
        rules[folder.strip()] = set(allowed.split()) | {folder.strip()}
    return rules


def violations(root: Path, rules: dict[str, set[str]]):
    for folder in sorted(rules):
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1).split("/", 1)[0]
                if "/" in match.group(1) and target in rules and target not in rules[folder]:
                    yield (f"{source.relative_to(root)}:{number}: includes {match.group(1)}, but "
                           f"the library of {folder}/ reaches only {', '.join(sorted(rules[folder]))}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rules", type=Path, required=True)
    parser.add_argument("--root", type=Path, required=True)
    options = parser.parse_args()
    rules = read_rules(options.rules)
    found = list(violations(options.root.resolve(), rules))
    for message in found:
        print(message, file=sys.stderr)
    if found:
        print(f"{len(found)} include(s) of a folder outside the library's reach", file=sys.stderr)
        return 1
    print(f"include rule holds in {len(rules)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
