#!/bin/sh
# The build's checks of the page scripts (tools/embed_scripts.cpp): each case
# gives the tool small scripts and expects it to stop the build with the
# message, file and line named; the last one is sound and must embed.
#
#   tests/scripts/check.sh EMBED_SCRIPTS WORK_DIR
set -eu

tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
failures=0

# fails NAME EXPECTED ARGS...: the tool must exit 1 and print EXPECTED.
fails() {
  name=$1
  expected=$2
  shift 2
  mkdir -p out
  if "$tool" out.hpp out.cpp out "$@" >output.txt 2>&1; then
    echo "FAIL $name: the tool accepted it"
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
printf "(function () {\n  'use strict';\n  const a = '@@INVOKE_KEY@@';\n  window['@@GLOBAL@@'] = a;\n})();\n" >sound.js

fails "a part uses a name it did not import" \
  "unimported.js:2: invoke is declared nowhere in this file" --bundle api.js 2 00_core.js unimported.js
fails "an import of a name the part does not export" \
  "not_exported.js: imports hooks, which core does not export" --bundle api.js 2 00_core.js not_exported.js
fails "an import from a later part" \
  "later.js: imports from app, which is no earlier part" --bundle api.js 3 00_core.js later.js 01_app.js
fails "parts outside the import and export lines" \
  "stray_parts.js:1: parts is used only in import lines" --bundle api.js 2 00_core.js stray_parts.js
fails "an unknown placeholder" "unknown.js:3: unknown placeholder @@NO_SUCH_NAME@@" unknown.js
fails "a placeholder of another form" "old_slot.js:3: \"@@\" that starts no placeholder" old_slot.js
fails "a run-time value inside a longer literal" \
  "partial_slot.js:3: the run-time value @@INVOKE_KEY@@ must be a whole string literal" partial_slot.js
fails "a bare placeholder word" "bare_word.js:3: __TEMPLATE_windows__ is declared nowhere" bare_word.js
fails "a stray @@ in a comment" "stray_in_comment.js:3: leftover placeholder or stray \"@@\"" stray_in_comment.js
fails "a placeholder outside a string literal" "outside_string.js:3: unexpected character '@'" outside_string.js

mkdir -p out
if "$tool" out.hpp out.cpp out --bundle api.js 2 00_core.js 01_app.js sound.js >output.txt 2>&1 &&
  grep -qF "window['__TRELLUNE__'] = a;" out/sound.js && grep -qF "const a = \"sample\";" out/sound.js &&
  ! grep -q "@@" out/sound.js out/api.js; then
  echo "ok   sound scripts embed, identifiers written in, run-time values cut out"
else
  echo "FAIL sound scripts: $(cat output.txt)"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
