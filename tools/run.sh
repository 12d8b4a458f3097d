#!/usr/bin/env bash
# Installs what is missing, builds, and opens the shell on its hosted address
# with the bundled demo application served inside the sandbox. Without a
# display it runs on a private X server and prints the path of a screenshot.
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_root
install_packages
build_all
exec /usr/bin/python3 "$TRELLUNE_ROOT/tools/sandbox/demo.py" --shell "$TRELLUNE_BUILD/trellune" "$@"
