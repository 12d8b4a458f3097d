#!/usr/bin/env bash
# Formats the project's own C and C++ files (every tracked .c, .h, .cpp and
# .hpp) in place with clang-format and the committed .clang-format. With
# --check it changes nothing and fails, naming each file and line that
# differs (the first three places of each): the CTest test "format" runs
# that. --list prints the file list.
#
#   tools/format.sh            # format the tree
#   tools/format.sh --check    # only check it
#
# CLANG_FORMAT names the program (default: clang-format-14, else
# clang-format); the tree is formatted with Debian 12's, version 14.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# The tracked sources; none of them is generated or from elsewhere (the
# generated ones are written into the build folder).
list_files() {
  git ls-files -z -- '*.c' '*.h' '*.cpp' '*.hpp'
}

clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
  --list)
    list_files | tr '\0' '\n'
    ;;
  --check)
    if [ -z "$clang_format" ]; then
      echo "error: clang-format is not installed (Debian package clang-format)" >&2
      exit 1
    fi
    # --Werror makes each difference an error; xargs exits non-zero if any
    # file differs. One process at a time keeps the reports apart (and takes
    # a second or two).
    if ! list_files | xargs -0 "$clang_format" --dry-run --Werror --ferror-limit=3; then
      echo "error: files differ from .clang-format; tools/format.sh formats them" >&2
      exit 1
    fi
    echo "format: $(list_files | tr -cd '\0' | wc -c) files match .clang-format"
    ;;
  '')
    if [ -z "$clang_format" ]; then
      echo "error: clang-format is not installed (Debian package clang-format)" >&2
      exit 1
    fi
    list_files | xargs -0 -n 16 -P "$jobs" "$clang_format" -i
    ;;
  *)
    echo "usage: $0 [--check | --list]" >&2
    exit 2
    ;;
esac
