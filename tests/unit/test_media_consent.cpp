/*
 * Checks how a site's requests for devices, screen or location are put to the user and how the
 * answers are kept. A question is built from the capabilities asked and the origin; the answer is
 * recorded in a table under that origin and looked up before asking again. An empty lookup means
 * that the user must be asked, which is not the same as a refusal. The same table answers
 * permission queries by name and decides whether device details may be shown. A last check drops
 * an answer when the document that asked is no longer there.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "consent/media_consent.hpp"

using namespace trellune;

namespace {

constexpr const char* kSite = "https://app.example";
constexpr const char* kOther = "https://other.example";

Capabilities camera() { return {.camera = true}; }
Capabilities microphone() { return {.microphone = true}; }
Capabilities both() { return {.camera = true, .microphone = true}; }
Capabilities screen() { return {.screen = true}; }
// Sound asked along with the screen is expressed as the microphone capability, so the question
// names the microphone too.
Capabilities screenWithSound() { return {.microphone = true, .screen = true}; }
Capabilities location() { return {.location = true}; }

TEST(ConsentQuestion, NamesTheOriginAndWhatIsAsked) {
  struct Case {
    Capabilities asked;
    const char* message;
    const char* detail;
  };
  // The detail depends on whether the screen is part of the request. With the screen and the
  // microphone together the user is told that the question will come back, although a microphone
  // answer alone is kept.
  const char* kKept = "Your answer holds for this site until Trellune is closed.";
  const char* kAgain = "You will be asked again next time.";
  const std::vector<Case> cases = {
      {camera(), "Allow https://app.example to use your camera?", kKept},
      {microphone(), "Allow https://app.example to use your microphone?", kKept},
      {both(), "Allow https://app.example to use your camera and microphone?", kKept},
      {screen(), "Allow https://app.example to share your screen?", kAgain},
      {screenWithSound(), "Allow https://app.example to share your screen and use your microphone?", kAgain},
      {location(), "Allow https://app.example to know your location?", kKept},
  };
  for (const auto& c : cases) {
    const auto question = consentQuestion(c.asked, kSite);
    EXPECT_EQ(question.message, c.message);
    EXPECT_EQ(question.detail, c.detail) << c.message;
    EXPECT_EQ(question.title, "Request from https://app.example");
    EXPECT_EQ(question.allow, "_Allow");
    EXPECT_EQ(question.deny, "_Deny");
  }
}

TEST(ConsentTable, RemembersEachAnswerForItsOriginOnly) {
  ConsentTable table;
  EXPECT_EQ(table.answer(kSite, location()), std::nullopt) << "asked first";
  table.record(kSite, location(), true);
  EXPECT_EQ(table.answer(kSite, location()), true);
  EXPECT_EQ(table.answer(kOther, location()), std::nullopt) << "another origin is asked";
  EXPECT_EQ(table.answer(kSite, camera()), std::nullopt) << "another capability is asked";

  table.record(kOther, location(), false);
  EXPECT_EQ(table.answer(kOther, location()), false);
  EXPECT_EQ(table.answer(kSite, location()), true);
}

// One denied part settles the request as denied, even if the others are open. It is granted only
// when all its parts are, and otherwise stays open: a granted camera leaves camera and microphone
// unanswered, while a denied camera denies the pair. A request that includes the screen leaves
// nothing behind, not even for the microphone.
TEST(ConsentTable, ARequestOfSeveralPartsIsSettledOnlyByAllOfThem) {
  struct Case {
    const char* what;
    std::vector<std::pair<Capabilities, bool>> given;
    Capabilities asked;
    std::optional<bool> answer;
  };
  const std::vector<Case> cases = {
      {"both granted together", {{both(), true}}, both(), true},
      {"both granted cover one", {{both(), true}}, microphone(), true},
      {"one granted leaves the other open", {{camera(), true}}, both(), std::nullopt},
      {"one denied denies the pair", {{camera(), false}}, both(), false},
      {"each granted on its own", {{camera(), true}, {microphone(), true}}, both(), true},
      {"a later answer replaces an earlier one", {{camera(), true}, {camera(), false}}, camera(), false},
      {"screen sharing is never remembered", {{screen(), true}}, screen(), std::nullopt},
      {"nor is the microphone asked with the screen", {{screenWithSound(), true}}, microphone(), std::nullopt},
      {"a granted microphone does not share the screen", {{microphone(), true}}, screenWithSound(), std::nullopt},
      {"nothing asked, nothing settled", {{camera(), true}}, Capabilities{}, std::nullopt},
  };
  for (const auto& c : cases) {
    ConsentTable table;
    // Answers are recorded in the order of the row, which the case of a later answer replacing an
    // earlier one depends on.
    for (const auto& [asked, allowed] : c.given) table.record(kSite, asked, allowed);
    EXPECT_EQ(table.answer(kSite, c.asked), c.answer) << c.what;
  }
}

// A kind that the table keeps but has no answer for gives Prompt. A name it does not handle gives
// no state at all, so the caller can tell the two apart.
TEST(ConsentTable, AnswersPermissionQueriesAndDeviceInformation) {
  ConsentTable table;
  EXPECT_EQ(table.state(kSite, "camera"), ConsentState::Prompt);
  EXPECT_EQ(table.state(kSite, "geolocation"), ConsentState::Prompt);
  EXPECT_EQ(table.state(kSite, "notifications"), std::nullopt) << "the engine's default";
  EXPECT_EQ(table.state(kSite, "display-capture"), std::nullopt);
  EXPECT_FALSE(table.deviceInfoAllowed(kSite));

  // The refused location and the granted microphone share an origin, which shows that each is
  // stored by itself: the camera stays at Prompt. One granted device is enough for the device
  // details.
  table.record(kSite, location(), false);
  table.record(kSite, microphone(), true);
  EXPECT_EQ(table.state(kSite, "geolocation"), ConsentState::Denied);
  EXPECT_EQ(table.state(kSite, "microphone"), ConsentState::Granted);
  EXPECT_EQ(table.state(kSite, "camera"), ConsentState::Prompt);
  EXPECT_EQ(table.state(kOther, "microphone"), ConsentState::Prompt);
  EXPECT_TRUE(table.deviceInfoAllowed(kSite)) << "a granted microphone shows the device names";
  EXPECT_FALSE(table.deviceInfoAllowed(kOther));

  // A separate table, because the microphone granted above would already allow the device details.
  ConsentTable denied;
  denied.record(kSite, both(), false);
  EXPECT_FALSE(denied.deviceInfoAllowed(kSite)) << "a denied camera shows nothing";
}

// The first number belongs to the document that asked, the second to the one present when the
// answer arrives. Any difference, or no second number, makes the answer void.
TEST(ConsentAnswer, StandsOnlyForTheDocumentThatAsked) {
  EXPECT_TRUE(answerStands(3, 3));
  EXPECT_FALSE(answerStands(3, 4)) << "the page navigated or its process ended";
  EXPECT_FALSE(answerStands(3, std::nullopt)) << "the web view is gone";
}

}  // namespace
