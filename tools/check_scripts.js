// Build-time check of the page scripts, read as they are written (before
// tools/embed_scripts writes the identifiers in):
//
//   NODE_PATH=/usr/share/nodejs node check_scripts.js [--bundle NAME.js COUNT PART.js...]... SCRIPT.js...
//
// Each file must parse, and every name it uses must be declared in it or be
// one of the page globals below, so that a page-provided global (or `event`,
// `name`, `close`) is never used by mistake. A bundle is one script made of
// parts (the page API, one file per module) that tools/embed_scripts joins in
// the given order, each in a block of its own. Each part is checked as a
// script of its own: it takes what it uses from the parts before it in import
// lines and gives what the parts after it may take in one export line, both
// listing names only ("07_window.js" is the part "window"):
//
//   const { invoke, Resource } = parts.core;
//   ...
//   parts.image = { Image, transformImage, image };
//
// An import names an earlier part and names that part exports, and `parts`
// appears nowhere else. A placeholder ("@@NAME@@") stands inside a string or
// template literal, and a run-time value is a whole string literal
// ('@@INVOKE_KEY@@'). Every fault is printed as "file:line: what"; the exit
// status is 1 if there is any.
'use strict';

const fs = require('fs');
const path = require('path');
const acorn = require('acorn');
const eslintScope = require('eslint-scope');

// The globals a page script may use: the language's own and the few of the
// page that the bridge needs.
const kGlobals = new Set([
  // the language
  'Array', 'ArrayBuffer', 'BigInt', 'Boolean', 'DataView', 'Date', 'Error', 'Float32Array', 'Float64Array',
  'Infinity', 'Int16Array', 'Int32Array', 'Int8Array', 'JSON', 'Map', 'Math', 'NaN', 'Number', 'Object', 'Promise',
  'Proxy', 'RangeError', 'Reflect', 'RegExp', 'Set', 'String', 'Symbol', 'TypeError', 'Uint16Array', 'Uint32Array',
  'Uint8Array', 'WeakMap', 'WeakRef', 'WeakSet', 'decodeURIComponent', 'encodeURIComponent', 'globalThis', 'isFinite',
  'isNaN', 'parseFloat', 'parseInt', 'undefined',
  // the page
  'Element', 'Headers', 'Response', 'clearInterval', 'clearTimeout', 'console', 'crypto', 'queueMicrotask',
  'setInterval', 'setTimeout', 'window',
]);

// The run-time values that the shell writes in (kSlots in tools/embed_scripts.cpp).
const kSlots = new Set(['INVOKE_KEY', 'WINDOW_LABEL', 'WEBVIEW_LABEL']);

// The name through which the parts of a bundle share what they export.
const kParts = 'parts';

const faults = [];
const fault = (file, line, what) => faults.push(`${file}:${line}: ${what}`);

// Parses one file as script code and reads its scopes; null (and a fault)
// if it does not parse.
function read(filePath) {
  const file = path.basename(filePath);
  const text = fs.readFileSync(filePath, 'utf8');
  try {
    const ast = acorn.parse(text, { ecmaVersion: 2022, sourceType: 'script', locations: true, ranges: true });
    const scopes = eslintScope.analyze(ast, { ecmaVersion: 2022, sourceType: 'script' });
    return { file, text, ast, scopes };
  } catch (error) {
    if (!(error instanceof SyntaxError) || !error.loc) throw error;
    fault(file, error.loc.line, error.message.replace(/ \(\d+:\d+\)$/, ''));
    return null;
  }
}

// Every node of the tree below `node`, `node` included.
function* nodes(node) {
  yield node;
  for (const [key, value] of Object.entries(node)) {
    if (key === 'loc' || key === 'range') continue;
    for (const child of Array.isArray(value) ? value : [value])
      if (child && typeof child.type === 'string') yield* nodes(child);
  }
}

function lineAt(text, offset) {
  return text.slice(0, offset).split('\n').length;
}

// Whether `literal` is a string literal holding `placeholder` (at `mark`) alone.
function isWholeString(literal, mark, placeholder) {
  return literal.type === 'Literal' && literal.start === mark - 1 && literal.end === mark + placeholder.length + 1;
}

// Each "@@" must stand inside a string or template literal, and a run-time
// value must be the whole of a string literal.
function checkPlaceholders(script) {
  const literals = [...nodes(script.ast)].filter(
    (node) => (node.type === 'Literal' && typeof node.value === 'string') || node.type === 'TemplateElement');
  for (let mark = script.text.indexOf('@@'); mark !== -1; mark = script.text.indexOf('@@', mark + 2)) {
    const line = lineAt(script.text, mark);
    const literal = literals.find((node) => node.start <= mark && mark + 2 <= node.end);
    const placeholder = /^@@([A-Z0-9_]+|[a-z0-9_]+\|[a-z0-9_]+)@@/.exec(script.text.slice(mark));
    if (!literal) {
      fault(script.file, line, '"@@" outside a string or template literal');
    } else if (placeholder && kSlots.has(placeholder[1]) && !isWholeString(literal, mark, placeholder[0])) {
      fault(script.file, line, `the run-time value ${placeholder[0]} must be a whole string literal`);
    }
    if (placeholder) mark += placeholder[0].length - 2;
  }
}

// Every name the script uses is declared in it, or is a page global or one
// of `allowed`.
function checkNames(script, allowed) {
  const top = script.scopes.globalScope;
  for (const reference of top.through) {
    const { name, loc } = reference.identifier;
    if (top.set.has(name) || kGlobals.has(name) || allowed.has(name)) continue;
    const hint = allowed.has(kParts)
      ? ` (take it from the part that exports it: const { ${name} } = ${kParts}.<part>;)` : '';
    fault(script.file, loc.start.line,
      `${name} is declared nowhere in this file and is no global a page script may use${hint}`);
  }
}

// `parts.X`: X, or null.
function partOf(node) {
  return node && node.type === 'MemberExpression' && !node.computed && !node.optional &&
    node.object.type === 'Identifier' && node.object.name === kParts ? node.property.name : null;
}

// `{ a, b }` as a pattern or an object: the names, or null if it holds
// anything else.
function namesOf(node) {
  const plain = (property) =>
    property.type === 'Property' && property.shorthand && property.value.type === 'Identifier';
  if ((node.type !== 'ObjectPattern' && node.type !== 'ObjectExpression') || !node.properties.every(plain)) return null;
  return node.properties.map((property) => property.key.name);
}

// `const { a, b } = parts.X;`: its declarator, or null.
function importOf(statement) {
  if (statement.type !== 'VariableDeclaration' || statement.kind !== 'const') return null;
  const [declarator, ...more] = statement.declarations;
  return more.length === 0 && partOf(declarator.init) && namesOf(declarator.id) ? declarator : null;
}

// `parts.X = ...;`: the assignment, or null.
function exportOf(statement) {
  const expression = statement.type === 'ExpressionStatement' ? statement.expression : null;
  return expression && expression.type === 'AssignmentExpression' && expression.operator === '=' &&
    partOf(expression.left) ? expression : null;
}

// Checks the import and export lines of a part against the parts before it
// (`earlier`: part name -> exported names, null for a part that did not
// parse); gives the names the part exports.
function checkLinks(script, self, earlier) {
  const fail = (line, what) => fault(script.file, line, what);
  const linked = new Set();  // the `parts` of the import and export lines
  let exported = null;
  for (const statement of script.ast.body) {
    const line = statement.loc.start.line;
    const declarator = importOf(statement);
    const assignment = exportOf(statement);
    if (declarator) {
      const from = partOf(declarator.init);
      linked.add(declarator.init.object);
      if (!earlier.has(from)) {
        fail(line, `imports from ${from}, which is no earlier part`);
      } else if (earlier.get(from)) {
        for (const name of namesOf(declarator.id))
          if (!earlier.get(from).includes(name)) fail(line, `imports ${name}, which ${from} does not export`);
      }
    } else if (assignment) {
      linked.add(assignment.left.object);
      if (!namesOf(assignment.right)) {
        fail(line, `an export line lists names only: ${kParts}.${self} = { a, b };`);
      } else if (partOf(assignment.left) !== self) {
        fail(line, `the part ${self} exports as ${kParts}.${self}`);
      } else if (exported) {
        fail(line, 'a second export line');
      } else {
        exported = namesOf(assignment.right);
      }
    }
    if ((declarator || assignment) && script.text[statement.end - 1] !== ';')
      fail(line, 'an import or export line ends with \';\'');
  }
  for (const { identifier } of script.scopes.globalScope.through) {
    if (identifier.name === kParts && !linked.has(identifier))
      fail(identifier.loc.start.line,
        `${kParts} is used only in import lines (const { a } = ${kParts}.core;) and in the export line`);
  }
  for (const scope of script.scopes.scopes) {
    const own = scope.set.get(kParts);
    if (own) fail(own.identifiers[0].loc.start.line, `${kParts} is the parts' shared object; declare no other`);
  }
  return exported || [];
}

function checkScript(filePath) {
  const script = read(filePath);
  if (!script) return;
  checkPlaceholders(script);
  checkNames(script, new Set());
}

function checkBundle(partPaths) {
  const earlier = new Map();
  for (const partPath of partPaths) {
    const self = path.basename(partPath, '.js').replace(/^\d+_/, '');
    const script = read(partPath);
    if (!script) {
      earlier.set(self, null);
      continue;
    }
    checkPlaceholders(script);
    checkNames(script, new Set([kParts]));
    earlier.set(self, checkLinks(script, self, earlier));
  }
}

const args = process.argv.slice(2);
if (args.length === 0) {
  console.error('usage: check_scripts.js [--bundle NAME.js COUNT PART.js...]... SCRIPT.js...');
  process.exit(2);
}
for (let i = 0; i < args.length; ++i) {
  if (args[i] !== '--bundle') {
    checkScript(args[i]);
    continue;
  }
  const count = Number(args[i + 2]);
  if (!(count > 0) || i + 2 + count >= args.length) {
    console.error(`check_scripts: --bundle ${args[i + 1]}: bad part count`);
    process.exit(2);
  }
  checkBundle(args.slice(i + 3, i + 3 + count));
  i += 2 + count;
}
for (const line of faults) console.error(`check_scripts: ${line}`);
process.exit(faults.length > 0 ? 1 : 0);
