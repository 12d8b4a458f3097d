#!/usr/bin/env bash
# Installs what is missing (tools/packages-run.txt and tools/packages-test.txt),
# builds, and runs every test through CTest: the unit tests, the typings and
# the API reference, the checks of the packages and the end-to-end tests (the
# built shell in the sandbox). Arguments go to ctest (for example -R or -LE).
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_root
install_packages run test
build_all
cd "$TRELLUNE_BUILD"
ctest --output-on-failure -j2 "$@"
