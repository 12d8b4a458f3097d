#!/usr/bin/env bash
# The developer kit: opens the real shell at its hosted address on your own
# application, as your own user (no root once `sudo tools/run.sh` has
# installed the packages and built the shell).
#   tools/dev.sh serve DIR [--live] [--data DIR] [--webdriver PORT]
#   tools/dev.sh proxy URL [--data DIR] [--webdriver PORT]
# tools/sandbox/devkit.py says what each form does.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$root/tools/sandbox/devkit.py" --prog tools/dev.sh \
  --shell "${TRELLUNE_BUILD:-$root/build}/trellune" "$@"
