#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the
# unit tests and the end-to-end tests (the built shell in the sandbox).
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_root
install_packages
build_all
cd "$TRELLUNE_BUILD"
ctest --output-on-failure -j2 "$@"
