// Build-time reading of a page script: which names it uses without declaring
// them. A tokenizer and a parser of the statements and expressions that the
// page scripts are written in, with the block and function scopes of
// strict-mode code. Syntax it does not follow is reported, never guessed
// past, so that a name check built on it cannot pass by mistake.
//
// Property names (after "." or "?.", object keys, class members) are not
// uses; a shorthand property ("{ invoke }") is. Names are resolved when
// their scope closes, so a use before the declaration in the same scope (a
// function that calls one defined further down) resolves to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellune::script_names {

struct Token {
  enum class Kind { Name, PrivateName, Number, String, Template, Regex, Punct, End };
  Kind kind = Kind::End;
  std::string text;  // as written; a string keeps its quotes
  int line = 1;
  bool newlineBefore = false;
};

struct Use {
  std::string name;
  int line = 0;
};

struct Reading {
  std::vector<Token> tokens;  // ends with an End token
  std::vector<Use> free;      // uses of names declared nowhere around them, in text order
  std::string error;          // "LINE: what" when the text could not be read; then `free` is empty
};

namespace detail {

// Thrown inside the reader only; `read` turns it into Reading::error.
struct Unreadable {
  int line;
  std::string what;
};

inline bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
inline bool isNamePart(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

inline bool oneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Words that are never a use of a name.
inline bool isReserved(std::string_view word) {
  return oneOf(word,
               {"break",      "case",      "catch",   "class",      "const",     "continue", "debugger", "default",
                "delete",     "do",        "else",    "export",     "extends",   "finally",  "for",      "function",
                "if",         "import",    "in",      "instanceof", "new",       "return",   "super",    "switch",
                "this",       "throw",     "try",     "typeof",     "var",       "void",     "while",    "with",
                "yield",      "let",       "static",  "await",      "null",      "true",     "false",    "enum",
                "implements", "interface", "package", "private",    "protected", "public"});
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  std::vector<Token> run() {
    while (true) {
      newline_ = skipSpace() || newline_;
      if (i_ >= s_.size()) break;
      const char c = s_[i_];
      if (c == '`') {
        ++i_;
        templateText();
      } else if (c == '}' && !templates_.empty() && templates_.back() == 0) {
        templates_.pop_back();
        templateLines_.pop_back();
        push(Token::Kind::Punct, "}$");
        ++i_;
        templateText();
      } else if (c == '\'' || c == '"') {
        string(c);
      } else if (isNameStart(c)) {
        name(Token::Kind::Name, i_);
      } else if (c == '#' && i_ + 1 < s_.size() && isNameStart(s_[i_ + 1])) {
        name(Token::Kind::PrivateName, i_++);
      } else if ((c >= '0' && c <= '9') || (c == '.' && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9')) {
        const std::size_t start = i_;
        while (i_ < s_.size() && (isNamePart(s_[i_]) || s_[i_] == '.')) ++i_;
        push(Token::Kind::Number, std::string(s_.substr(start, i_ - start)));
      } else if (c == '/' && regexAllowed()) {
        regex();
      } else {
        punct();
      }
    }
    if (!templates_.empty()) throw Unreadable{templateLines_.back(), "unterminated template literal"};
    push(Token::Kind::End, "");
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw Unreadable{line_, what}; }

  void push(Token::Kind kind, std::string text) {
    out_.push_back(Token{kind, std::move(text), tokenLine_ ? tokenLine_ : line_, newline_});
    newline_ = false;
    tokenLine_ = 0;
  }

  // Skips blanks and comments; true if a line ended on the way.
  bool skipSpace() {
    bool newline = false;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\n') {
        ++line_;
        newline = true;
        ++i_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (s_.compare(i_, 2, "//") == 0) {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (s_.compare(i_, 2, "/*") == 0) {
        const std::size_t end = s_.find("*/", i_ + 2);
        if (end == std::string_view::npos) fail("unterminated comment");
        for (std::size_t k = i_; k < end; ++k) newline = (s_[k] == '\n' ? (++line_, true) : newline);
        i_ = end + 2;
      } else {
        break;
      }
    }
    return newline;
  }

  void name(Token::Kind kind, std::size_t start) {
    ++i_;
    while (i_ < s_.size() && isNamePart(s_[i_])) ++i_;
    push(kind, std::string(s_.substr(start, i_ - start)));
  }

  void string(char quote) {
    const std::size_t start = i_++;
    while (i_ < s_.size() && s_[i_] != quote) {
      if (s_[i_] == '\n') fail("unterminated string literal");
      i_ += s_[i_] == '\\' ? 2 : 1;
    }
    if (i_ >= s_.size()) fail("unterminated string literal");
    ++i_;
    push(Token::Kind::String, std::string(s_.substr(start, i_ - start)));
  }

  // The text of a template literal up to its end or to its next "${".
  void templateText() {
    const std::size_t start = i_;
    const int firstLine = line_;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\\') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++line_;
        i_ += 2;
      } else if (c == '`') {
        tokenLine_ = firstLine;
        push(Token::Kind::Template, std::string(s_.substr(start, i_ - start)));
        ++i_;
        return;
      } else if (c == '$' && i_ + 1 < s_.size() && s_[i_ + 1] == '{') {
        tokenLine_ = firstLine;
        push(Token::Kind::Template, std::string(s_.substr(start, i_ - start)));
        push(Token::Kind::Punct, "${");
        i_ += 2;
        templates_.push_back(0);
        templateLines_.push_back(firstLine);
        return;
      } else {
        line_ += c == '\n' ? 1 : 0;
        ++i_;
      }
    }
    throw Unreadable{firstLine, "unterminated template literal"};
  }

  // A "/" starts a regular expression where an operand is expected.
  bool regexAllowed() const {
    if (out_.empty()) return true;
    const Token& last = out_.back();
    if (last.kind == Token::Kind::Punct) return !oneOf(last.text, {")", "]", "}", "}$"});
    if (last.kind == Token::Kind::Name)
      return oneOf(last.text, {"return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw", "case",
                               "do", "else", "await", "yield"});
    return false;
  }

  void regex() {
    const std::size_t start = i_++;
    bool inClass = false;
    while (i_ < s_.size() && (s_[i_] != '/' || inClass)) {
      if (s_[i_] == '\n') fail("unterminated regular expression");
      if (s_[i_] == '\\')
        ++i_;
      else if (s_[i_] == '[')
        inClass = true;
      else if (s_[i_] == ']')
        inClass = false;
      ++i_;
    }
    if (i_ >= s_.size()) fail("unterminated regular expression");
    ++i_;
    while (i_ < s_.size() && isNamePart(s_[i_])) ++i_;
    push(Token::Kind::Regex, std::string(s_.substr(start, i_ - start)));
  }

  // "?\?=" is "??=" (written so that it is no trigraph).
  void punct() {
    static constexpr std::string_view kLongest[] = {
        ">>>=", "...", "===", "!==", "**=", "<<=", ">>=", ">>>", "&&=", "||=", "?\?=",
        "=>",   "==",  "!=",  "<=",  ">=",  "&&",  "||",  "??",  "?.",  "++",  "--",
        "+=",   "-=",  "*=",  "/=",  "%=",  "&=",  "|=",  "^=",  "**",  "<<",  ">>"};
    for (const auto op : kLongest) {
      // "?." followed by a digit is "?" then a number.
      if (s_.compare(i_, op.size(), op) == 0 &&
          !(op == "?." && i_ + 2 < s_.size() && s_[i_ + 2] >= '0' && s_[i_ + 2] <= '9')) {
        push(Token::Kind::Punct, std::string(op));
        i_ += op.size();
        return;
      }
    }
    const char c = s_[i_];
    if (std::string_view("{}()[];,<>+-*/%&|^!~?:=.").find(c) == std::string_view::npos)
      fail(std::string("unexpected character '") + c + "'");
    if (!templates_.empty()) templates_.back() += c == '{' ? 1 : c == '}' ? -1 : 0;
    push(Token::Kind::Punct, std::string(1, c));
    ++i_;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  int tokenLine_ = 0;  // the first line of a token that spans lines
  bool newline_ = false;
  std::vector<int> templates_;      // open braces inside each open "${"
  std::vector<int> templateLines_;  // the line of each open template's text
  std::vector<Token> out_;
};

class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : t_(tokens) {}

  std::vector<Use> run() {
    open(true);
    while (!at(Token::Kind::End)) statement();
    close();
    return std::move(free_);
  }

 private:
  struct Scope {
    bool function = false;
    std::set<std::string, std::less<>> names;
    std::vector<Use> uses;
  };

  const Token& peek(std::size_t ahead = 0) const { return t_[std::min(p_ + ahead, t_.size() - 1)]; }
  bool at(Token::Kind kind) const { return peek().kind == kind; }
  bool is(std::string_view punct, std::size_t ahead = 0) const {
    return peek(ahead).kind == Token::Kind::Punct && peek(ahead).text == punct;
  }
  bool isWord(std::string_view word, std::size_t ahead = 0) const {
    return peek(ahead).kind == Token::Kind::Name && peek(ahead).text == word;
  }
  bool accept(std::string_view punct) {
    if (!is(punct)) return false;
    ++p_;
    return true;
  }
  [[noreturn]] void fail(const std::string& what) const {
    const Token& token = peek();
    throw Unreadable{token.line,
                     what + (token.kind == Token::Kind::End ? " at the end" : " before '" + token.text + "'")};
  }
  void expect(std::string_view punct) {
    if (!accept(punct)) fail("expected '" + std::string(punct) + "'");
  }
  void expectWord(std::string_view word) {
    if (!isWord(word)) fail("expected '" + std::string(word) + "'");
    ++p_;
  }
  const Token& take() { return t_[p_ < t_.size() - 1 ? p_++ : p_]; }

  // A name that a declaration or a use may stand for.
  const Token& bindingName() {
    if (!at(Token::Kind::Name) || isReserved(peek().text)) fail("expected a name");
    return take();
  }

  void open(bool function) { scopes_.push_back(Scope{function, {}, {}}); }
  void close() {
    Scope scope = std::move(scopes_.back());
    scopes_.pop_back();
    for (auto& use : scope.uses) {
      if (scope.names.count(use.name) != 0) continue;
      (scopes_.empty() ? free_ : scopes_.back().uses).push_back(std::move(use));
    }
  }
  void declare(const std::string& name, bool hoisted = false) {
    auto scope = scopes_.rbegin();
    while (hoisted && !scope->function) ++scope;
    scope->names.insert(name);
  }
  void use(const Token& token) { scopes_.back().uses.push_back(Use{token.text, token.line}); }

  // Where a statement may end without a ";".
  void endStatement() {
    if (accept(";") || is("}") || at(Token::Kind::End) || peek().newlineBefore) return;
    fail("expected ';'");
  }

  void statement() {
    const Token& token = peek();
    if (accept(";")) return;
    if (is("{")) return block();
    if (token.kind == Token::Kind::Name) {
      const std::string& w = token.text;
      if (w == "const" || w == "let" || w == "var") {
        declaration();
        return endStatement();
      }
      if (w == "function" || (w == "async" && isWord("function", 1) && !peek(1).newlineBefore)) return function(true);
      if (w == "class") return classDefinition(true);
      if (w == "if") {
        ++p_;
        parenthesised();
        statement();
        if (isWord("else")) {
          ++p_;
          statement();
        }
        return;
      }
      if (w == "for") return forStatement();
      if (w == "while") {
        ++p_;
        parenthesised();
        return statement();
      }
      if (w == "do") {
        ++p_;
        statement();
        expectWord("while");
        parenthesised();
        accept(";");
        return;
      }
      if (w == "return" || w == "throw") {
        ++p_;
        if (!(is(";") || is("}") || at(Token::Kind::End) || peek().newlineBefore)) expression();
        return endStatement();
      }
      if (w == "break" || w == "continue") {
        ++p_;
        if (at(Token::Kind::Name) && !peek().newlineBefore) ++p_;
        return endStatement();
      }
      if (w == "try") return tryStatement();
      if (w == "switch") return switchStatement();
      if (!isReserved(w) && is(":", 1)) {  // a label
        p_ += 2;
        return statement();
      }
    }
    expression();
    endStatement();
  }

  void block() {
    expect("{");
    open(false);
    while (!is("}")) {
      if (at(Token::Kind::End)) fail("unclosed block");
      statement();
    }
    ++p_;
    close();
  }

  void parenthesised() {
    expect("(");
    expression();
    expect(")");
  }

  // const/let/var and its bindings; stops before "of" or "in" in a for head.
  void declaration() {
    const bool hoisted = take().text == "var";
    do {
      pattern([&](const Token& name) { declare(name.text, hoisted); });
      if (accept("=")) assignment();
    } while (accept(","));
  }

  void forStatement() {
    ++p_;
    if (isWord("await")) ++p_;
    expect("(");
    open(false);
    if (isWord("const") || isWord("let") || isWord("var")) {
      declaration();
    } else if (!is(";")) {
      expressionNoIn();
    }
    if (isWord("of") || isWord("in")) {
      ++p_;
      assignment();
    } else {
      expect(";");
      if (!is(";")) expression();
      expect(";");
      if (!is(")")) expression();
    }
    expect(")");
    statement();
    close();
  }

  void tryStatement() {
    ++p_;
    block();
    if (isWord("catch")) {
      ++p_;
      open(false);
      if (accept("(")) {
        pattern([&](const Token& name) { declare(name.text); });
        expect(")");
      }
      block();
      close();
    }
    if (isWord("finally")) {
      ++p_;
      block();
    }
  }

  void switchStatement() {
    ++p_;
    parenthesised();
    expect("{");
    open(false);
    while (!accept("}")) {
      if (isWord("case")) {
        ++p_;
        expression();
        expect(":");
      } else if (isWord("default")) {
        ++p_;
        expect(":");
      } else if (at(Token::Kind::End)) {
        fail("unclosed switch");
      } else {
        statement();
      }
    }
    close();
  }

  // A binding: a name, or an array or object pattern; defaults are uses.
  template <typename Declare>
  void pattern(const Declare& declare) {
    if (accept("[")) {
      while (!accept("]")) {
        if (accept(",")) continue;
        accept("...");
        pattern(declare);
        if (accept("=")) assignment();
        if (!is("]")) expect(",");
      }
    } else if (accept("{")) {
      while (!accept("}")) {
        if (accept("...")) {
          declare(bindingName());
        } else if (accept("[")) {
          assignment();
          expect("]");
          expect(":");
          pattern(declare);
        } else if (is(":", 1)) {
          ++p_;  // the key
          ++p_;
          pattern(declare);
        } else {
          declare(bindingName());
        }
        if (accept("=")) assignment();
        if (!is("}")) expect(",");
      }
    } else {
      declare(bindingName());
    }
  }

  void parameters() {
    expect("(");
    while (!accept(")")) {
      accept("...");
      pattern([&](const Token& name) { declare(name.text); });
      if (accept("=")) assignment();
      if (!is(")")) expect(",");
    }
  }

  // The parameters and the body of a function or method, in a scope of
  // their own; the current token is "(".
  void functionRest(const std::string& ownName = {}) {
    open(true);
    declare("arguments");
    if (!ownName.empty()) declare(ownName);
    parameters();
    functionBody();
    close();
  }

  void functionBody() {
    expect("{");
    while (!accept("}")) {
      if (at(Token::Kind::End)) fail("unclosed function body");
      statement();
    }
  }

  void function(bool isDeclaration) {
    if (isWord("async")) ++p_;
    expectWord("function");
    accept("*");
    std::string name;
    if (!is("(")) name = bindingName().text;
    if (isDeclaration) {
      if (name.empty()) fail("a function declaration needs a name");
      declare(name);
      functionRest();
    } else {
      functionRest(name);
    }
  }

  void classDefinition(bool isDeclaration) {
    ++p_;
    std::string name;
    if (at(Token::Kind::Name) && !isWord("extends")) name = bindingName().text;
    if (isDeclaration) {
      if (name.empty()) fail("a class declaration needs a name");
      declare(name);
    }
    open(false);
    if (!name.empty()) declare(name);
    if (isWord("extends")) {
      ++p_;
      operand();
    }
    expect("{");
    while (!accept("}")) {
      if (accept(";")) continue;
      if (at(Token::Kind::End)) fail("unclosed class body");
      classMember();
    }
    close();
  }

  // A modifier word is one when a key follows it.
  bool modifierFollowedByKey() const {
    return !(is("(", 1) || is("=", 1) || is(";", 1) || is("}", 1) || is(":", 1) || is(",", 1) || peek(1).newlineBefore);
  }

  // A property or member key; computed keys are expressions.
  void key() {
    if (accept("[")) {
      assignment();
      expect("]");
      return;
    }
    const Token& token = peek();
    if (token.kind == Token::Kind::Name || token.kind == Token::Kind::PrivateName ||
        token.kind == Token::Kind::String || token.kind == Token::Kind::Number) {
      ++p_;
      return;
    }
    fail("expected a property name");
  }

  void classMember() {
    if (isWord("static") && is("{", 1)) {
      ++p_;
      open(true);
      functionBody();
      close();
      return;
    }
    if (isWord("static") && modifierFollowedByKey()) ++p_;
    while ((isWord("get") || isWord("set") || isWord("async")) && modifierFollowedByKey()) ++p_;
    accept("*");
    key();
    if (is("(")) return functionRest();
    if (accept("=")) {
      open(true);
      assignment();
      close();
    }
    endStatement();
  }

  void objectLiteral() {
    expect("{");
    while (!accept("}")) {
      if (accept("...")) {
        assignment();
      } else {
        while ((isWord("get") || isWord("set") || isWord("async")) && modifierFollowedByKey()) ++p_;
        accept("*");
        const Token& first = peek();
        const bool shorthandPossible = first.kind == Token::Kind::Name;
        key();
        if (accept(":")) {
          assignment();
        } else if (is("(")) {
          functionRest();
        } else if (shorthandPossible) {
          if (isReserved(first.text)) fail("a reserved word cannot stand for its value");
          use(first);
          if (accept("=")) assignment();
        } else {
          fail("expected ':'");
        }
      }
      if (!is("}")) expect(",");
    }
  }

  void arrayLiteral() {
    expect("[");
    while (!accept("]")) {
      if (accept(",")) continue;
      accept("...");
      assignment();
      if (!is("]")) expect(",");
    }
  }

  void templateLiteral() {
    ++p_;  // the first chunk
    while (accept("${")) {
      expression();
      expect("}$");
      if (!at(Token::Kind::Template)) fail("expected the rest of a template literal");
      ++p_;
    }
  }

  void arguments() {
    expect("(");
    while (!accept(")")) {
      accept("...");
      assignment();
      if (!is(")")) expect(",");
    }
  }

  // The token after the bracket that closes the one at `from`.
  std::size_t afterClosing(std::size_t from) const {
    int depth = 0;
    for (std::size_t k = from; k < t_.size(); ++k) {
      const Token& token = t_[k];
      if (token.kind != Token::Kind::Punct) continue;
      if (oneOf(token.text, {"(", "[", "{", "${"})) ++depth;
      if (oneOf(token.text, {")", "]", "}", "}$"}) && --depth == 0) return k + 1;
    }
    return t_.size() - 1;
  }

  bool arrowAhead() const {
    std::size_t k = p_;
    if (isWord("async") && (peek(1).kind == Token::Kind::Name || is("(", 1)) && !peek(1).newlineBefore) ++k;
    if (t_[k].kind == Token::Kind::Name && !isReserved(t_[k].text))
      return t_[k + 1].kind == Token::Kind::Punct && t_[k + 1].text == "=>";
    if (t_[k].kind == Token::Kind::Punct && t_[k].text == "(") {
      const std::size_t after = afterClosing(k);
      return t_[after].kind == Token::Kind::Punct && t_[after].text == "=>";
    }
    return false;
  }

  void arrow() {
    if (isWord("async") && !is("=>", 1)) ++p_;
    open(true);
    if (is("(")) {
      parameters();
    } else {
      declare(bindingName().text);
    }
    expect("=>");
    if (is("{")) {
      functionBody();
    } else {
      assignment();
    }
    close();
  }

  void expression() {
    do assignment();
    while (accept(","));
  }

  // A for head's expression, where "in" would start the loop's object.
  void expressionNoIn() {
    noIn_ = true;
    expression();
    noIn_ = false;
  }

  static bool isBinary(const Token& token) {
    if (token.kind == Token::Kind::Name) return token.text == "instanceof" || token.text == "in";
    return token.kind == Token::Kind::Punct &&
           oneOf(token.text, {"=",   "+=",  "-=",   "*=", "/=", "%=",  "**=", "<<=", ">>=", ">>>=", "&=", "|=", "^=",
                              "&&=", "||=", "?\?=", "==", "!=", "===", "!==", "<",   ">",   "<=",   ">=", "+",  "-",
                              "*",   "/",   "%",    "**", "<<", ">>",  ">>>", "&",   "|",   "^",    "&&", "||", "??"});
  }

  // Precedence does not change which names are used, so each operator
  // simply takes the rest as its right operand.
  void assignment() {
    if (arrowAhead()) return arrow();
    operand();
    while (true) {
      if (accept("?")) {
        assignment();
        expect(":");
        assignment();
      } else if (isBinary(peek()) && !(noIn_ && isWord("in"))) {
        ++p_;
        assignment();
        return;
      } else {
        return;
      }
    }
  }

  void operand() {
    const Token& token = peek();
    if (token.kind == Token::Kind::Punct && oneOf(token.text, {"!", "~", "+", "-", "++", "--"})) {
      ++p_;
      return operand();
    }
    if (token.kind == Token::Kind::Name && oneOf(token.text, {"typeof", "void", "delete", "await"})) {
      ++p_;
      return operand();
    }
    if (isWord("new")) {
      ++p_;
      if (accept(".")) {
        expectWord("target");
      } else {
        operand();
      }
      return postfix();
    }
    primary();
    postfix();
  }

  void primary() {
    const Token& token = peek();
    switch (token.kind) {
      case Token::Kind::Number:
      case Token::Kind::String:
      case Token::Kind::Regex:
      case Token::Kind::PrivateName:
        ++p_;
        return;
      case Token::Kind::Template:
        return templateLiteral();
      case Token::Kind::Punct:
        if (is("(")) {
          ++p_;
          expression();
          expect(")");
          return;
        }
        if (is("[")) return arrayLiteral();
        if (is("{")) return objectLiteral();
        fail("expected an operand");
      case Token::Kind::Name:
        if (oneOf(token.text, {"this", "super", "null", "true", "false"})) {
          ++p_;
          return;
        }
        if (token.text == "function" || (token.text == "async" && isWord("function", 1))) return function(false);
        if (token.text == "class") return classDefinition(false);
        if (isReserved(token.text)) fail("unexpected word");
        use(take());
        return;
      case Token::Kind::End:
        fail("expected an operand");
    }
  }

  void postfix() {
    while (true) {
      if (accept(".") || accept("?.")) {
        if (is("(")) {
          arguments();
        } else if (is("[")) {
          ++p_;
          expression();
          expect("]");
        } else if (at(Token::Kind::Name) || at(Token::Kind::PrivateName)) {
          ++p_;
        } else {
          fail("expected a property name");
        }
      } else if (accept("[")) {
        expression();
        expect("]");
      } else if (is("(")) {
        arguments();
      } else if (at(Token::Kind::Template)) {
        templateLiteral();
      } else if ((is("++") || is("--")) && !peek().newlineBefore) {
        ++p_;
      } else {
        return;
      }
    }
  }

  const std::vector<Token>& t_;
  std::size_t p_ = 0;
  bool noIn_ = false;
  std::vector<Scope> scopes_;
  std::vector<Use> free_;
};

}  // namespace detail

// Reads `source` as strict-mode script code.
inline Reading read(std::string_view source) {
  Reading reading;
  try {
    reading.tokens = detail::Lexer(source).run();
    reading.free = detail::Parser(reading.tokens).run();
    std::stable_sort(reading.free.begin(), reading.free.end(),
                     [](const Use& a, const Use& b) { return a.line < b.line; });
  } catch (const detail::Unreadable& unreadable) {
    reading.free.clear();
    reading.error = std::to_string(unreadable.line) + ": " + unreadable.what;
  }
  return reading;
}

}  // namespace trellune::script_names
