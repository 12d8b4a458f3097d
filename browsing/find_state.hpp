// The find bar's state: the text searched for, what the engine answered
// (found, not found, the total number of matches) and what the bar shows of
// it. The engine counts up to a maximum and then only says "more".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trellune {

class FindState {
 public:
  enum class Phase { Idle, Searching, Found, NotFound };

  // `maxMatches`: the most the engine is asked to count.
  explicit FindState(unsigned maxMatches) : max_(maxMatches) {}

  // A new text to search for; an empty one searches nothing.
  void typed(std::string text);
  // The engine's answers about the current text.
  void found();
  void notFound();
  // The engine's total; above the maximum (it reports the largest unsigned
  // value then) it means more than the maximum.
  void counted(unsigned total);
  // The search ends (the bar closed, or a new document came): nothing is
  // searched or highlighted any more; the text is kept for the next opening.
  void ended();

  Phase phase() const { return phase_; }
  const std::string& text() const { return text_; }
  bool searching() const { return phase_ != Phase::Idle; }
  // The entry shows its error state.
  bool noMatch() const { return phase_ == Phase::NotFound; }
  // What the bar says beside the entry, in the catalogue `language` ("" for
  // English): nothing while idle or waiting for the count, "No matches",
  // "1 match", "N matches" or "More than N matches".
  std::string statusText(std::string_view language) const;

 private:
  unsigned max_;
  std::string text_;
  Phase phase_ = Phase::Idle;
  std::optional<unsigned> total_;
};

}  // namespace trellune
