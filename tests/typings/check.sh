#!/bin/sh
# Compiles the page API declarations (types/) against a usage file that
# touches every member, with `tsc --noEmit --strict`, then checks that each
# file of wrong/ fails with the error code its first line names.
#
#   tests/typings/check.sh WORK_DIR
#
# TypeScript comes from the npm registry into WORK_DIR (once; later runs
# reuse it). Needs node and npm.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
mkdir -p "$work"
work=$(cd "$work" && pwd)

tsc=$(sh "$root/tools/typescript.sh" "$work")
"$tsc" --version

# The declarations reach the project as a package, as a hosted application
# would add them.
project="$work/project"
rm -rf "$project"
mkdir -p "$project/node_modules/@trellune" "$project/wrong"
cp -R "$root/types" "$project/node_modules/@trellune/page-api"
cp "$here/tsconfig.json" "$here/usage.ts" "$project/"

if ! (cd "$project" && "$tsc" -p tsconfig.json --noEmit --strict); then
  echo "FAIL: the usage file does not compile" >&2
  exit 1
fi
echo "ok: usage.ts compiles"

failures=0
for wrong in "$here"/wrong/*.ts; do
  name=$(basename "$wrong")
  expected=$(sed -n '1s/.*expect \(TS[0-9]*\).*/\1/p' "$wrong")
  cp "$wrong" "$project/wrong/$name"
  printf '{ "extends": "../tsconfig.json", "files": ["%s"] }\n' "$name" >"$project/wrong/tsconfig.json"
  if output=$(cd "$project" && "$tsc" -p wrong/tsconfig.json --noEmit --strict 2>&1); then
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
exit "$failures"
