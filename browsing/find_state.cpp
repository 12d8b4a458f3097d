/*
 * Follows one search from typed text through the engine's answers to the status text; once idle,
 * late answers change nothing.
 */
#include "browsing/find_state.hpp"

#include <utility>

#include "base/texts.hpp"

namespace trellune {

void FindState::typed(std::string text) {
  text_ = std::move(text);
  // The old total belongs to the previous text.
  total_.reset();
  phase_ = text_.empty() ? Phase::Idle : Phase::Searching;
}

void FindState::found() {
  if (phase_ == Phase::Searching) phase_ = Phase::Found;
}

void FindState::notFound() {
  if (phase_ != Phase::Idle) phase_ = Phase::NotFound;
}

void FindState::counted(unsigned total) {
  if (phase_ == Phase::Idle) return;
  total_ = total;
  phase_ = total == 0 ? Phase::NotFound : Phase::Found;
}

void FindState::ended() {
  phase_ = Phase::Idle;
  total_.reset();
}

std::string FindState::statusText(std::string_view language) const {
  // Checked before the total, which `notFound()` leaves untouched.
  if (phase_ == Phase::NotFound) return std::string(textIn(language, "No matches"));
  if (phase_ == Phase::Idle || !total_) return {};
  // With a maximum of 100, a total of 101 reads "More than 100 matches".
  if (*total_ > max_) return fillText(textIn(language, "More than {0} matches"), {std::to_string(max_)});
  if (*total_ == 1) return std::string(textIn(language, "1 match"));
  return fillText(textIn(language, "{0} matches"), {std::to_string(*total_)});
}

}  // namespace trellune
