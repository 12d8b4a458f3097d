/*
 * Decides when a page counts as hung, from the phase and the time a pending probe has left. That
 * time has two forms: the absolute deadline_ while no dialog shows, the duration left_ while one
 * does. dialogShown and dialogClosed convert between them, so the caller reports both ends of a
 * dialog. No method leads out of Hung.
 */
#include "recovery/hang_probe.hpp"

#include <algorithm>

namespace trellune::recovery {

HangProbe::OnClose HangProbe::closeRequested(Clock::time_point now) {
  switch (phase_) {
    case Phase::Hung:
      return OnClose::Close;
    case Phase::Probing:
      return OnClose::Wait;
    case Phase::Idle:
    case Phase::Answered:
      break;
  }
  phase_ = Phase::Probing;
  // A probe started under a dialog keeps its whole 5 s until dialogClosed starts the countdown.
  if (dialog_)
    left_ = kDeadline;
  else
    deadline_ = now + kDeadline;
  return OnClose::Ask;
}

void HangProbe::answered() {
  if (phase_ == Phase::Probing) phase_ = Phase::Answered;
}

void HangProbe::dialogShown(Clock::time_point now) {
  if (dialog_) return;
  dialog_ = true;
  if (phase_ == Phase::Probing)
    left_ = std::max(Duration::zero(), std::chrono::duration_cast<Duration>(deadline_ - now));
}

void HangProbe::dialogClosed(Clock::time_point now) {
  if (!dialog_) return;
  dialog_ = false;
  // With 1 s left the page gets 3 s from now; with 4 s left it keeps the 4.
  if (phase_ == Phase::Probing) deadline_ = now + std::max(left_, kAfterDialog);
}

bool HangProbe::unresponsive() {
  if (phase_ == Phase::Hung) return true;
  // No probe need be pending: outside a dialog the report alone is final.
  if (dialog_) return false;
  phase_ = Phase::Hung;
  return true;
}

bool HangProbe::expired(Clock::time_point now) {
  if (phase_ != Phase::Probing || dialog_ || now < deadline_) return false;
  phase_ = Phase::Hung;
  return true;
}

std::optional<HangProbe::Duration> HangProbe::remaining(Clock::time_point now) const {
  if (phase_ != Phase::Probing || dialog_) return std::nullopt;
  return std::max(Duration::zero(), std::chrono::duration_cast<Duration>(deadline_ - now));
}

HangProbe::State HangProbe::state() const {
  switch (phase_) {
    case Phase::Idle:
      return State::Idle;
    case Phase::Probing:
      return dialog_ ? State::Paused : State::Probing;
    case Phase::Answered:
      return State::Answered;
    case Phase::Hung:
      return State::Hung;
  }
  return State::Idle;
}

}  // namespace trellune::recovery
