/*
 * Words the consent question and keeps the answers per origin, in memory only. A request is first
 * looked up with `answer`; when that gives none, the question is put and `record` stores the reply
 * for each part asked. `state` and `deviceInfoAllowed` read the same table without changing it.
 */
#include "consent/media_consent.hpp"

#include <vector>

#include "base/texts.hpp"

namespace trellune {
namespace {

// The question's sentence for what is asked; screen sharing alone or with
// sound, camera and microphone alone or together, location.
std::string_view messagePattern(const Capabilities& asked) {
  if (asked.screen)
    return asked.microphone ? tr("Allow {0} to share your screen and use your microphone?")
                            : tr("Allow {0} to share your screen?");
  if (asked.camera && asked.microphone) return tr("Allow {0} to use your camera and microphone?");
  if (asked.camera) return tr("Allow {0} to use your camera?");
  if (asked.microphone) return tr("Allow {0} to use your microphone?");
  return tr("Allow {0} to know your location?");
}

}  // namespace

ConsentQuestion consentQuestion(const Capabilities& asked, std::string_view origin) {
  return ConsentQuestion{
      .title = fillText(tr("Request from {0}"), {origin}),
      .message = fillText(messagePattern(asked), {origin}),
      .detail = std::string(remembersAnswer(asked) ? tr("Your answer holds for this site until Trellune is closed.")
                                                   : tr("You will be asked again next time.")),
      .allow = std::string(tr("_Allow")),
      .deny = std::string(tr("_Deny")),
  };
}

// Both the question's detail text and `record` depend on this, so what the user is told about the
// answer's duration matches what is stored.
bool remembersAnswer(const Capabilities& asked) { return !asked.screen; }

// Asked in document 5, an answer stands if the view still shows 5, but not if it shows 6 or is
// gone.
bool answerStands(std::uint64_t askedIn, std::optional<std::uint64_t> now) { return now && *now == askedIn; }

const ConsentTable::Answers* ConsentTable::find(std::string_view origin) const {
  auto it = answers_.find(origin);
  return it == answers_.end() ? nullptr : &it->second;
}

std::optional<bool> ConsentTable::answer(std::string_view origin, const Capabilities& asked) const {
  // An empty request must stop here: with no parts to check, `all` would stay true and the request
  // would count as granted.
  if (!asked.any() || asked.screen) return std::nullopt;
  const Answers* known = find(origin);
  if (known == nullptr) return std::nullopt;
  std::vector<std::optional<bool>> parts;
  if (asked.camera) parts.push_back(known->camera);
  if (asked.microphone) parts.push_back(known->microphone);
  if (asked.location) parts.push_back(known->location);
  bool all = true;
  for (const auto& part : parts) {
    // Comparing with false matches only a stored denial, not a missing answer. The loop goes on
    // after a missing part because a later denial still decides: camera unanswered and microphone
    // denied gives denied, while camera granted and microphone unanswered gives none.
    if (part == false) return false;
    if (!part) all = false;
  }
  return all ? std::optional<bool>(true) : std::nullopt;
}

void ConsentTable::record(std::string_view origin, const Capabilities& asked, bool allowed) {
  if (!remembersAnswer(asked) || !asked.any()) return;
  auto it = answers_.find(origin);
  // An entry is added only for a new origin, so a microphone answer leaves an earlier camera
  // answer in place.
  if (it == answers_.end()) it = answers_.emplace(std::string(origin), Answers{}).first;
  if (asked.camera) it->second.camera = allowed;
  if (asked.microphone) it->second.microphone = allowed;
  if (asked.location) it->second.location = allowed;
}

std::optional<ConsentState> ConsentTable::state(std::string_view origin, std::string_view permissionName) const {
  const Answers* known = find(origin);
  auto of = [](const std::optional<bool>& answer) {
    if (!answer) return ConsentState::Prompt;
    return *answer ? ConsentState::Granted : ConsentState::Denied;
  };
  // An origin without answers reads as all unanswered, so the three known names give Prompt
  // instead of none.
  const Answers none;
  const Answers& answers = known != nullptr ? *known : none;
  if (permissionName == "camera") return of(answers.camera);
  if (permissionName == "microphone") return of(answers.microphone);
  if (permissionName == "geolocation") return of(answers.location);
  return std::nullopt;
}

bool ConsentTable::deviceInfoAllowed(std::string_view origin) const {
  const Answers* known = find(origin);
  return known != nullptr && (known->camera == true || known->microphone == true);
}

}  // namespace trellune
