#!/bin/sh
# Turns the AppDir that the build made into an AppImage, with the standard
# AppImage tool (appimagetool) where it is installed:
#
#   packaging/make_appimage.sh build/packages/Trellune.AppDir [OUTPUT]
#
# OUTPUT defaults to Trellune-<version>-x86_64.AppImage beside the AppDir.
# The AppDir runs as it is through its AppRun; the AppImage adds the
# single-file form and its runtime, which come from the tool.
set -eu
appdir=${1:?usage: make_appimage.sh APPDIR [OUTPUT]}
if ! command -v appimagetool >/dev/null 2>&1; then
  echo "make_appimage.sh: appimagetool is not installed; the AppDir $appdir runs as it is (AppRun)" >&2
  exit 2
fi
version=$(sed -n 's/^X-AppImage-Version=//p' "$appdir"/*.desktop | head -n1)
output=${2:-$(dirname "$appdir")/Trellune-${version:-unknown}-$(uname -m).AppImage}
ARCH=$(uname -m) appimagetool "$appdir" "$output"
echo "$output"
