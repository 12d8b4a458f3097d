#!/bin/sh
# The build's checks of the page scripts and the command declarations:
# tools/embed_scripts.cpp, which writes the placeholders in ("embed"),
# tools/check_scripts.js, which reads the sources' names and literals
# ("names"), tools/gen_command_tables.cpp, which reads the declarations of
# config/commands/ ("tables"), and tools/check_command_keys.cpp, which checks
# the declarations against the shell's modules, the typings and the usage
# file ("keys"). Each case gives one of them small inputs and expects it to
# stop the build with the message, file and line named; the last one is sound
# and must pass embed and names.
#
#   NODE_PATH=/usr/share/nodejs tests/scripts/check.sh EMBED_SCRIPTS NODE CHECK_SCRIPTS_JS WORK_DIR \
#     GEN_COMMAND_TABLES CHECK_COMMAND_KEYS
set -eu

tool=$1
node=$2
checker=$3
work=$4
gen_tables=$5
check_keys=$6
rm -rf "$work"
mkdir -p "$work"
cd "$work"
failures=0

embed() {
  mkdir -p out
  "$tool" out.hpp out.cpp out "$@"
}
names() { "$node" "$checker" "$@"; }
tables() { "$gen_tables" tables.cpp keys.txt "$@"; }
keys() { "$check_keys" known.txt "$@"; }
# The keys check on the app fixture below, with the usage file given (usage.ts if none).
app_keys() { keys --commands app.commands --typings api.d.ts --files 01_app.js --usage "${1:-usage.ts}"; }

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
const app = { name: () => invoke('@@app|name@@') };
parts.app = { app };
JS
printf 'plugin:app|name\nplugin:app|version\n' >declared.txt
printf "(function () {\n  'use strict';\n  return window.x('@@app|nmae@@');\n})();\n" >key_typo.js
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
fails embed "a command key typed wrong" "key_typo.js:3: unknown command @@app|nmae@@" --commands declared.txt key_typo.js

# The command declarations: an app module with one command more than the
# shell's app module has, whose typing and use are missing, and a module that
# no module list registers.
cat >app.commands <<'DECLARATION'
# The app module.
module core:app
admit  name     getName
admit  example  example
refuse exit     -
DECLARATION
printf 'module core:ghost\nadmit get getGhost\n' >ghost.commands
printf 'module core:app\nadmit name\n' >no_member.commands
cat >api.d.ts <<'TYPINGS'
interface AppModule {
  /** Resolves with the name (`plugin:app|name`). */
  getName(): Promise<string>;
  /** Resolves with the version (`plugin:app|nmae`). */
  getVersion(): Promise<string>;
}
TYPINGS
printf 'await app.getName();\nawait app.example();\n' >usage.ts
printf 'await app.example();\n' >usage_without_name.ts

fails tables "a command line without its page member" \
  "no_member.commands:2: expected \`admit COMMAND MEMBER\` (MEMBER \`-\` for none)" no_member.commands
fails app_keys "a command without a typing" "app.commands:4: plugin:app|example: no typing of \`example\` names this key"
fails app_keys "a declared member the usage file leaves out" \
  "app.commands:3: plugin:app|name: usage_without_name.ts touches no member \`getName\`" usage_without_name.ts
fails app_keys "an admitted command without a module row" "app.commands:4: plugin:app|example: admitted, but has no module row"
fails app_keys "a module row the declaration leaves out" \
  "app.commands:2: plugin:app|version: a module row that this file does not declare"
fails keys "a module missing from the module list" "ghost.commands:1: module \`ghost\` is in no module list" \
  --commands ghost.commands --usage usage.ts --typings api.d.ts --files 01_app.js
fails app_keys "a key typed wrong in a typing" "api.d.ts:4: plugin:app|nmae: no declaration or module row names this command"

mkdir -p out
if embed --commands declared.txt --bundle api.js 2 00_core.js 01_app.js sound.js >output.txt 2>&1 &&
  names --bundle api.js 2 00_core.js 01_app.js sound.js >>output.txt 2>&1 &&
  grep -qF "window['__TRELLUNE__'] = a;" out/sound.js && grep -qF "const a = \"sample\";" out/sound.js &&
  grep -qF "invoke('plugin:app|name')" out/api.js &&
  ! grep -q "@@" out/sound.js out/api.js; then
  echo "ok   sound scripts embed, identifiers and command keys written in, run-time values cut out"
else
  echo "FAIL sound scripts: $(cat output.txt)"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
