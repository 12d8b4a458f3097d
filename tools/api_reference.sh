#!/bin/sh
# Builds the HTML reference of the page API (window.__TRELLUNE__) and of its
# testing module (@trellune/page-api/testing) from the declarations in
# types/, and fails when a member is not documented.
#
#   tools/api_reference.sh OUT_DIR      # then open OUT_DIR/html/index.html
#
# The documentation generator and TypeScript come from the npm registry into
# OUT_DIR, at the versions below (once; later runs reuse them). Needs node and
# npm. Every named declaration and member must carry a doc comment; the
# members of an anonymous inline shape (the fields of `{ x, y }`, the entries
# of a constant map) are described by the comment of the member that holds it.
set -eu

typedoc_version=0.28.20
typescript_version=5.9.3

root=$(cd "$(dirname "$0")/.." && pwd)
work=$1
mkdir -p "$work"
work=$(cd "$work" && pwd)

typedoc="$work/node_modules/.bin/typedoc"
if [ ! -x "$typedoc" ] ||
   ! grep -q "\"version\": \"$typedoc_version\"" "$work/node_modules/typedoc/package.json"; then
  npm install --prefix "$work" --no-audit --no-fund --loglevel=error \
    "typedoc@$typedoc_version" "typescript@$typescript_version" >/dev/null
fi

# The package as its users get it, with a project file around it.
project="$work/project"
rm -rf "$project" "$work/html"
mkdir -p "$project"
cp -R "$root/types/." "$project/"
cat >"$project/tsconfig.json" <<'JSON'
{
  "compilerOptions": { "strict": true, "noEmit": true, "lib": ["ES2022", "DOM"], "types": [] },
  "files": ["index.d.ts", "testing.d.ts"]
}
JSON

log="$work/typedoc.log"
status=0
(cd "$project" && "$typedoc" --entryPoints index.d.ts testing.d.ts --tsconfig tsconfig.json --out "$work/html" \
  --name "Trellune page API" --readme none --includeVersion --disableSources \
  --validation.notDocumented --validation.invalidLink) >"$log" 2>&1 || status=$?

# Colour codes out; the summary line and the anonymous shapes' members aside.
problems=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^\[(warning|error)\]' |
  grep -v -E '^\[warning\] Found [0-9]+ errors and [0-9]+ warnings$' | grep -v '\.__type\.' || true)
if [ "$status" -ne 0 ] || [ -n "$problems" ]; then
  echo "FAIL: the API reference has problems (typedoc exit status $status):" >&2
  if [ -n "$problems" ]; then printf '%s\n' "$problems" >&2; else cat "$log" >&2; fi
  exit 1
fi
echo "ok: API reference in $work/html/index.html"
