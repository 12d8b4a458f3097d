#!/bin/sh
# The build's checks of the page scripts: tools/embed_scripts.cpp, which
# writes the placeholders in ("embed"), and tools/check_scripts.js, which
# reads the sources' names and literals ("names"). Each case gives one of
# them small scripts and expects it to stop the build with the message, file
# and line named; the last one is sound and must pass both.
#
#   NODE_PATH=/usr/share/nodejs tests/scripts/check.sh EMBED_SCRIPTS NODE CHECK_SCRIPTS_JS WORK_DIR
set -eu

tool=$1
node=$2
checker=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"
failures=0

embed() {
  mkdir -p out
  "$tool" out.hpp out.cpp out "$@"
}
names() { "$node" "$checker" "$@"; }

# fails CHECK NAME EXPECTED ARGS...: the check must exit 1 and print EXPECTED.
fails() {
  check=$1
  name=$2
  expected=$3
  shift 3
  if "$check" "$@" >output.txt 2>&1; then
    echo "FAIL $name: $check accepted it"
    failures=$((failures + 1))
  elif ! grep -qF -- "$expected" output.txt; then
    echo "FAIL $name: expected \"$expected\", got: $(cat output.txt)"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

cat >00_core.js <<'JS'
const internals = window['@@INTERNALS@@'];
function invoke(cmd) { return internals.invoke(cmd); }
parts.core = { internals, invoke };
JS
cat >01_app.js <<'JS'
const { invoke } = parts.core;
const app = { name: () => invoke('plugin:app|name') };
parts.app = { app };
JS
cat >unimported.js <<'JS'
const app = {
  name: () => invoke('plugin:app|name'),
};
parts.unimported = { app };
JS
cat >not_exported.js <<'JS'
const { invoke, hooks } = parts.core;
parts.not_exported = { invoke, hooks };
JS
cat >later.js <<'JS'
const { app } = parts.app;
parts.later = { app };
JS
cat >stray_parts.js <<'JS'
const name = () => parts.core.invoke('plugin:app|name');
parts.stray_parts = { name };
JS
printf "(function () {\n  'use strict';\n  window['@@NO_SUCH_NAME@@'] = 1;\n})();\n" >unknown.js
printf "(function () {\n  'use strict';\n  const key = \"@@SLOT:INVOKE_KEY@@\";\n})();\n" >old_slot.js
printf "(function () {\n  'use strict';\n  const key = 'key: @@INVOKE_KEY@@';\n})();\n" >partial_slot.js
printf "(function () {\n  'use strict';\n  if (!__TEMPLATE_windows__) window.x = 1;\n})();\n" >bare_word.js
printf "(function () {\n  'use strict';\n  const a = @@GLOBAL@@;\n})();\n" >outside_string.js
printf "(function () {\n  'use strict';\n  // the key, see @@INVOKE_KEY\n})();\n" >stray_in_comment.js
printf "(function () {\n  'use strict';\n  // the key is '@@INVOKE_KEY@@'\n})();\n" >slot_in_comment.js
printf "(function () {\n  'use strict';\n  const key = \`'@@INVOKE_KEY@@'\`;\n})();\n" >slot_in_template.js
printf "(function () {\n  'use strict';\n  const a = '@@INVOKE_KEY@@';\n  window['@@GLOBAL@@'] = a;\n})();\n" >sound.js

fails names "a part uses a name it did not import" \
  "unimported.js:2: invoke is declared nowhere in this file" --bundle api.js 2 00_core.js unimported.js
fails names "an import of a name the part does not export" \
  "not_exported.js:1: imports hooks, which core does not export" --bundle api.js 2 00_core.js not_exported.js
fails names "an import from a later part" \
  "later.js:1: imports from app, which is no earlier part" --bundle api.js 3 00_core.js later.js 01_app.js
fails names "parts outside the import and export lines" \
  "stray_parts.js:1: parts is used only in import lines" --bundle api.js 2 00_core.js stray_parts.js
fails names "a bare placeholder word" "bare_word.js:3: __TEMPLATE_windows__ is declared nowhere" bare_word.js
fails names "a placeholder outside a string literal" "outside_string.js:3: Unexpected character '@'" outside_string.js
fails names "a run-time value in a comment" \
  "slot_in_comment.js:3: \"@@\" outside a string or template literal" slot_in_comment.js
fails names "a run-time value inside a template literal" \
  "slot_in_template.js:3: the run-time value @@INVOKE_KEY@@ must be a whole string literal" slot_in_template.js
fails embed "an unknown placeholder" "unknown.js:3: unknown placeholder @@NO_SUCH_NAME@@" unknown.js
fails embed "a placeholder of another form" "old_slot.js:3: \"@@\" that starts no placeholder" old_slot.js
fails embed "a run-time value inside a longer literal" \
  "partial_slot.js:3: the run-time value @@INVOKE_KEY@@ must be a whole string literal" partial_slot.js
fails embed "a stray @@ in a comment" "stray_in_comment.js:3: \"@@\" that starts no placeholder" stray_in_comment.js

mkdir -p out
if embed --bundle api.js 2 00_core.js 01_app.js sound.js >output.txt 2>&1 &&
  names --bundle api.js 2 00_core.js 01_app.js sound.js >>output.txt 2>&1 &&
  grep -qF "window['__TRELLUNE__'] = a;" out/sound.js && grep -qF "const a = \"sample\";" out/sound.js &&
  ! grep -q "@@" out/sound.js out/api.js; then
  echo "ok   sound scripts embed, identifiers written in, run-time values cut out"
else
  echo "FAIL sound scripts: $(cat output.txt)"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
