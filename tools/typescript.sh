#!/bin/sh
# Installs TypeScript 5 from the npm registry into DIR once (later calls reuse
# it) and prints the path of its tsc; for the tests of the page API typings.
#
#   tsc=$(tools/typescript.sh DIR)
set -eu

dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -x "$dir/node_modules/.bin/tsc" ]; then
  npm install --prefix "$dir" --no-audit --no-fund --loglevel=error typescript@5 >/dev/null
fi
echo "$dir/node_modules/.bin/tsc"
