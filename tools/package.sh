#!/usr/bin/env bash
# Installs what is missing, builds, and makes the packages in build/packages:
# the Debian package (trellune_<version>_<arch>.deb), the AppDir
# (Trellune.AppDir, runnable through its AppRun) and, where appimagetool is
# installed, the AppImage made from that AppDir; and the page API package for
# the hosted application's projects (trellune-page-api-<version>.tgz).
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_root
install_packages run test
build_all
cmake --build "$TRELLUNE_BUILD" --target packages
sh "$TRELLUNE_ROOT/tools/pack_page_api.sh" "$TRELLUNE_BUILD" "$TRELLUNE_BUILD/packages"
find "$TRELLUNE_BUILD/packages" -maxdepth 1 \( -name '*.deb' -o -name '*.AppDir' -o -name '*.AppImage' \) |
  sort
