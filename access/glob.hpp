// A glob pattern for window and web view labels, compiled once and matched
// against whole labels.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace trellune {

// Syntax: `*` any run of characters, `?` one character, `[abc]`, `[a-z]`
// and `[!x]` / `[^x]` character classes (a `]` right after the opening
// bracket or its negation is a member); every other character stands for
// itself. Matching is case-sensitive, covers the whole label and gives "/"
// and a leading dot no special meaning. Characters are UTF-8 code points.
class GlobPattern {
 public:
  // An unterminated or reversed class is an error of kind Parse.
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& source() const { return source_; }

 private:
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Class };
    Kind kind = Kind::Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool matchesOne(char32_t c) const;
  };

  std::string source_;
  std::vector<Token> tokens_;
};

}  // namespace trellune
