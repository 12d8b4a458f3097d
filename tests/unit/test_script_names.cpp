// The build's reading of page scripts: which names a script uses without
// declaring them (tools/script_names.hpp, used by tools/embed_scripts.cpp).
#include <gtest/gtest.h>

#include <string>

#include "tools/script_names.hpp"

namespace trellune::script_names {
namespace {

// The free names as "name@line", in text order.
std::string freeNames(const std::string& source) {
  const Reading reading = read(source);
  // An error replaces the list, so names found before the fault are not shown. The two forms can't
  // be confused: a free variable called `error` prints as "error@4", with no space after the word.
  if (!reading.error.empty()) return "error " + reading.error;
  std::string out;
  // Lines count from 1. The separator goes before every entry but the first, so a single use gives
  // "inner@2" and no uses give an empty string.
  for (const auto& use : reading.free) out += (out.empty() ? "" : " ") + use.name + "@" + std::to_string(use.line);
  return out;
}

TEST(ScriptNames, FindsTheNamesAScriptUsesWithoutDeclaringThem) {
  const struct {
    const char* name;
    std::string source;
    std::string expected;
  } cases[] = {
      {"parameters, patterns and locals shadow; defaults are uses",
       "function f(a, { b, c: d = e }, ...rest) {\n  const [x, , y = a] = rest;\n  return a + b + d + x + y + z;\n}",
       "e@1 z@3"},
      {"a use before the declaration in the same scope resolves to it",
       "function g() { return h(k); }\nfunction h() { return 1; }\nconst k = 2;", ""},
      {"a block's declarations stay in the block", "{ const inner = 1; inner; }\ninner;", "inner@2"},
      {"a name declared in one function is free in another",
       "function one(path) { return path; }\nfunction two() { return path.join(); }", "path@2"},
      {"property names and keys are not uses; shorthand and computed keys are",
       "const o = { key: 1, shorthand, method() { return this.key; }, [computed]: 2, get g() { return 0; } };\n"
       "o.prop; o?.other; o?.[index]; o.default;",
       "shorthand@1 computed@1 index@2"},
      {"class members, fields and private names",
       "class A extends Base {\n  #x = init;\n  static [K] = 1;\n  get y() { return this.#x; }\n"
       "  static async new(p) { return new A(p + q); }\n}",
       "Base@1 init@2 K@3 q@5"},
      {"arrow functions", "const f = (a) => a + b;\nconst g = c => c * d;\nconst h = async ({ e }) => { await e; };",
       "b@1 d@2"},
      {"template substitutions are uses, template text is not",
       "const t = `a ${x} b ${`${y} inner`} {not} $ c`;\nconst u = `line one\nline ${two}`;", "x@1 y@1 two@3"},
      {"regular expressions hold no uses", "const r = s.replace(/[/'\"]x/g, (c) => c + v);", "s@1 v@1"},
      {"catch, for-of and for heads declare for their block",
       "try { f(); } catch (error) { error; }\nfor (const [k, v] of m) k + v;\nfor (let i = 0; i < n; i += 1) i;\n"
       "error; k;",
       "f@1 m@2 n@3 error@4 k@4"},
      {"strings and comments hold no uses", "// hidden\n/* also\nhidden */ const s = 'not a name' + \"nor this\";", ""},
      {"a bare word left in the code is a use", "if (!__TEMPLATE_x__) { go(); }", "__TEMPLATE_x__@1 go@1"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row's name says which piece of
  // syntax was misread.
  for (const auto& c : cases) EXPECT_EQ(freeNames(c.source), c.expected) << c.name;
}

TEST(ScriptNames, SyntaxItCannotFollowIsAnErrorWithTheLine) {
  const struct {
    const char* name;
    std::string source;
    std::string expected;
  } cases[] = {
      {"unterminated string", "const a = 1;\nconst b = 'open;\n", "error 2: unterminated string literal"},
      {"unterminated template", "const a = `open ${b}\n", "error 1: unterminated template literal"},
      {"two operands in a row", "const a = 1;\na b;", "error 2: expected ';' before 'b'"},
      {"a placeholder outside a string literal", "const a = @@GLOBAL@@;", "error 1: unexpected character '@'"},
  };
  // The expected text includes the "error " that `freeNames` puts in front; the line number and
  // message after it come from the reader.
  for (const auto& c : cases) EXPECT_EQ(freeNames(c.source), c.expected) << c.name;
}

}  // namespace
}  // namespace trellune::script_names
