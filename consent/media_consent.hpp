// What the user answered when a page asked for the camera, the microphone,
// the screen or the location, and what a new request of the same kind gets:
// the remembered answer, or a question. No GTK: the engine's requests are
// turned into `Capabilities` by the web view's side, which shows the
// question these texts word and hands the answer back here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trellune {

// What one request asks for; a camera and microphone request asks both.
struct Capabilities {
  bool camera = false;
  bool microphone = false;
  bool screen = false;
  bool location = false;

  bool any() const { return camera || microphone || screen || location; }
};

// The question shown to the user, in the desktop's language.
struct ConsentQuestion {
  std::string title;    // names the origin
  std::string message;  // "Allow … to use your camera?"
  std::string detail;   // how long the answer holds
  std::string allow;    // button labels, with mnemonics
  std::string deny;
};

ConsentQuestion consentQuestion(const Capabilities& asked, std::string_view origin);

// Whether an answer to this request is kept for later ones: screen sharing
// asks every time, whatever else the request asks.
bool remembersAnswer(const Capabilities& asked);

// An answer stands only for the document that asked: `askedIn` is the web
// view's document when the request came, `now` the one when the user
// answered (none: the web view is gone).
bool answerStands(std::uint64_t askedIn, std::optional<std::uint64_t> now);

// Answers to the engine's permission-state queries.
enum class ConsentState { Granted, Denied, Prompt };

// The answers given in this run of the shell, by origin ("https://host:port"
// as the engine writes it). Nothing is written to disk.
class ConsentTable {
 public:
  // The remembered answer to the whole request: denied when any part was
  // denied, granted when every part was granted, none when a question is
  // needed. Screen sharing is never remembered.
  std::optional<bool> answer(std::string_view origin, const Capabilities& asked) const;
  // Keeps the user's answer for each remembered part of the request.
  void record(std::string_view origin, const Capabilities& asked, bool allowed);

  // The state of a permission by the name the page's Permissions API uses
  // ("camera", "microphone", "geolocation"); none for a name the shell does
  // not answer, which keeps the engine's default.
  std::optional<ConsentState> state(std::string_view origin, std::string_view permissionName) const;
  // Device names and identifiers are shown once the camera or the
  // microphone was granted to the origin.
  bool deviceInfoAllowed(std::string_view origin) const;

 private:
  struct Answers {
    std::optional<bool> camera;
    std::optional<bool> microphone;
    std::optional<bool> location;
  };
  const Answers* find(std::string_view origin) const;

  std::map<std::string, Answers, std::less<>> answers_;
};

}  // namespace trellune
