#!/bin/sh
# The page API package as a hosted application's project gets it: packed by
# tools/pack_page_api.sh from the build, installed from the tarball into a
# fresh project, then
#   - tsc compiles a usage file against it (the global and the testing
#     module typed, with the module resolution of bundlers and of plain node),
#     and refuses the files of wrong/ with the error code each names;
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

if [ ! -x "$work/tools/node_modules/.bin/tsc" ]; then
  npm install --prefix "$work/tools" --no-audit --no-fund --loglevel=error typescript@5 >/dev/null
fi
tsc="$work/tools/node_modules/.bin/tsc"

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
for wrong in "$here"/wrong/*.ts; do
  name=$(basename "$wrong")
  expected=$(sed -n '1s/.*expect \(TS[0-9]*\).*/\1/p' "$wrong")
  cp "$wrong" "$name"
  tsconfig bundler "$name"
  if output=$("$tsc" -p tsconfig.json 2>&1); then
    echo "FAIL: wrong/$name compiled" >&2
    failures=$((failures + 1))
  elif ! printf '%s\n' "$output" | grep -q "error $expected:"; then
    echo "FAIL: wrong/$name failed without $expected:" >&2
    printf '%s\n' "$output" >&2
    failures=$((failures + 1))
  else
    echo "ok: wrong/$name is refused ($expected)"
  fi
done

cp "$here/testing.test.js" .
node --test testing.test.js || failures=$((failures + 1))
exit "$failures"
