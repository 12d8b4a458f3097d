#!/bin/sh
# The page API package as a hosted application's project gets it: packed by
# tools/pack_page_api.sh from the build, installed from the tarball into a
# fresh project, then
#   - tsc compiles a usage file against it (the global and the testing
#     module typed, with the module resolution of bundlers and of plain node;
#     tests/typings/wrong/ holds the wrong uses);
#   - node's test runner runs testing.test.js, which installs the page API on
#     a jsdom window with the testing module.
#
#   tests/page_api_package/check.sh BUILD_DIR WORK_DIR
#
# TypeScript comes from the npm registry into WORK_DIR/tools once, as for
# tests/typings; jsdom is Debian's node-jsdom (NODE_PATH=/usr/share/nodejs).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
work=$2
mkdir -p "$work"
work=$(cd "$work" && pwd)
tsc=$(sh "$root/tools/typescript.sh" "$work/tools")

project="$work/project"
rm -rf "$project" "$work/packed"
tarball=$(sh "$root/tools/pack_page_api.sh" "$build" "$work/packed")
mkdir -p "$project"
cd "$project"
printf '{ "name": "page-api-user", "version": "1.0.0", "private": true }\n' >package.json
npm install --no-audit --no-fund --loglevel=error --save-dev "$tarball" >/dev/null
echo "ok: $(basename "$tarball") installed"

failures=0
tsconfig() {
  printf '{ "compilerOptions": { "target": "es2022", "module": "es2022", "moduleResolution": "%s",
    "lib": ["es2022", "dom"], "strict": true, "noEmit": true, "types": ["@trellune/page-api"] },
    "files": ["%s"] }\n' "$1" "$2" >tsconfig.json
}
for resolution in bundler node; do
  cp "$here/usage.ts" usage.ts
  tsconfig "$resolution" usage.ts
  if "$tsc" -p tsconfig.json; then
    echo "ok: usage.ts compiles (moduleResolution $resolution)"
  else
    echo "FAIL: usage.ts does not compile (moduleResolution $resolution)" >&2
    failures=$((failures + 1))
  fi
done

cp "$here/testing.test.js" .
node --test testing.test.js || failures=$((failures + 1))
exit "$failures"
