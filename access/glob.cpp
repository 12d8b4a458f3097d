/*
 * Compiles a label pattern into a list of tokens and matches it against whole labels. Pattern and
 * label are both turned into code points first, so that for valid UTF-8 one token stands for one
 * character, not one byte. matches() hands the tokens to matchWithRuns, with one callback that
 * tells runs apart and one that tests a single character.
 */
#include "access/glob.hpp"

#include <glib.h>

#include "access/wildcard_match.hpp"

namespace trellune {
namespace {

// Code points of valid UTF-8 text; other text is taken byte by byte.
std::u32string codePoints(std::string_view text) {
  std::u32string out;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      out.push_back(static_cast<char32_t>(g_utf8_get_char(p)));
      p = g_utf8_next_char(p);
    }
  } else {
    // The cast keeps bytes from 0x80 up in the range 128 to 255; a signed char would turn into a
    // huge code point.
    for (char c : text) out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

Error globError(const std::string& source, std::string_view why) {
  return fail("glob pattern '" + source + "' " + std::string(why), ErrorKind::Parse);
}

}  // namespace

bool GlobPattern::Token::matchesOne(char32_t c) const {
  switch (kind) {
    case Kind::Literal:
      return c == ch;
    case Kind::AnyOne:
      return true;
    case Kind::AnyRun:
      // The matcher learns of runs through its other callback, so a run token accepts no single
      // character here.
      return false;
    case Kind::Class: {
      bool inClass = false;
      for (const auto& [low, high] : ranges) inClass = inClass || (c >= low && c <= high);
      return inClass != negated;
    }
  }
  return false;
}

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.source_ = std::string(pattern);
  const std::u32string chars = codePoints(pattern);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    Token token;
    if (chars[i] == U'*') {
      token.kind = Token::Kind::AnyRun;
    } else if (chars[i] == U'?') {
      token.kind = Token::Kind::AnyOne;
    } else if (chars[i] == U'[') {
      token.kind = Token::Kind::Class;
      std::size_t j = i + 1;
      if (j < chars.size() && (chars[j] == U'!' || chars[j] == U'^')) {
        token.negated = true;
        ++j;
      }
      bool closed = false;
      for (bool first = true; j < chars.size(); first = false) {
        // A closing bracket is a member while first is set: "[]a]" holds ']' and 'a', and "[]"
        // alone is unterminated.
        if (chars[j] == U']' && !first) {
          closed = true;
          break;
        }
        char32_t low = chars[j];
        char32_t high = low;
        // In "[a-z]" low is 'a', high is 'z' and j moves on by three. In "[a-]" the bracket
        // follows the dash, so the dash is an ordinary member.
        if (j + 2 < chars.size() && chars[j + 1] == U'-' && chars[j + 2] != U']') {
          high = chars[j + 2];
          if (high < low) return globError(glob.source_, "has a reversed range");
          j += 3;
        } else {
          j += 1;
        }
        token.ranges.emplace_back(low, high);
      }
      if (!closed) return globError(glob.source_, "has an unterminated '['");
      i = j;
    } else {
      token.ch = chars[i];
    }
    // Consecutive runs are one run.
    if (token.kind == Token::Kind::AnyRun && !glob.tokens_.empty() && glob.tokens_.back().kind == Token::Kind::AnyRun)
      continue;
    glob.tokens_.push_back(std::move(token));
  }
  return glob;
}

bool GlobPattern::matches(std::string_view label) const {
  return matchWithRuns(
      tokens_.size(), codePoints(label), [this](std::size_t p) { return tokens_[p].kind == Token::Kind::AnyRun; },
      [this](std::size_t p, char32_t c) { return tokens_[p].matchesOne(c); });
}

}  // namespace trellune
