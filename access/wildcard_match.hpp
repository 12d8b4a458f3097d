// The matcher that globs and URL patterns share: a pattern of elements that
// each match exactly one character, and runs that match any number of
// characters, matched against a whole text.
#pragma once

#include <cstddef>
#include <string>

namespace trellune {

// `isRun(p)` tells whether the pattern's element `p` is a run;
// `matchesOne(p, c)` whether element `p`, not a run, matches the character
// `c`. Since every other element matches one character, backtracking to the
// last run seen is enough.
template <typename Text, typename IsRun, typename MatchesOne>
bool matchWithRuns(std::size_t patternSize, const Text& text, IsRun isRun, MatchesOne matchesOne) {
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t runElement = std::string::npos;
  std::size_t runText = 0;
  while (t < text.size()) {
    if (p < patternSize && isRun(p)) {
      runElement = p++;
      runText = t;
    } else if (p < patternSize && matchesOne(p, text[t])) {
      ++p;
      ++t;
    } else if (runElement != std::string::npos) {
      p = runElement + 1;
      t = ++runText;
    } else {
      return false;
    }
  }
  while (p < patternSize && isRun(p)) ++p;
  return p == patternSize;
}

}  // namespace trellune
