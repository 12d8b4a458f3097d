#!/usr/bin/env bash
# Installs what building and running the shell need (tools/packages-run.txt),
# builds the shell alone, and opens it on its hosted address with the bundled
# demo application served inside the sandbox. Without a display it runs on a
# private X server and prints the path of a screenshot.
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_root
install_packages run
build_shell
exec /usr/bin/python3 "$TRELLUNE_ROOT/tools/sandbox/demo.py" --shell "$TRELLUNE_BUILD/trellune" "$@"
