#!/bin/sh
# Packs the page API package that the build assembled in BUILD_DIR/page-api
# (types/ and the page scripts of the testing module) into OUT_DIR, as
# trellune-page-api-<version>.tgz, which a project adds with
#   npm install --save-dev ./trellune-page-api-0.1.0.tgz
#
#   tools/pack_page_api.sh BUILD_DIR OUT_DIR     # prints the tarball's path
#
# Needs npm; nothing is fetched.
set -eu

build=$1
out=$2
package="$build/page-api"
if [ ! -f "$package/page-scripts.js" ]; then
  echo "error: $package is not built; run: cmake --build $build --target page_api_package" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
name=$(cd "$package" && npm pack --silent --pack-destination "$out" . | tail -n 1)
echo "$out/$name"
