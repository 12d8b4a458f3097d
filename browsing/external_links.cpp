/*
 * Sorts navigations by URI scheme and decides whether the engine keeps them or another program
 * gets them. Each view counts the user's presses and remembers which one was last spent, while
 * answers are shared by all views and keyed by scheme. An Ask blocks the view's further external
 * links until questionClosed, and answered must be called separately for the choice to be
 * remembered.
 */
#include "browsing/external_links.hpp"

#include <algorithm>
#include <array>

#include "base/texts.hpp"
#include "config/identifiers.hpp"

namespace trellune {
namespace {

// The schemes the engine shows: the web's own, and the shell's bridge and
// local assets.
constexpr std::array<std::string_view, 7> kShown{"http", "https",         "about",          "data",
                                                 "blob", ids::kIpcScheme, ids::kAssetScheme};
// Addresses that every desktop opens with the same kind of program.
constexpr std::array<std::string_view, 4> kDirect{"mailto", "tel", "sms", "callto"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The comparison is exact, so schemes must arrive in lower case, as uriScheme returns them.
bool contains(const auto& table, std::string_view scheme) {
  return std::find(table.begin(), table.end(), scheme) != table.end();
}

}  // namespace

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
std::optional<std::string> uriScheme(std::string_view uri) {
  if (uri.empty() || !isAsciiLetter(uri.front())) return std::nullopt;
  std::string scheme;
  // "MailTo:ann" gives "mailto"; "docs/a:b" gives nothing, because the slash comes before any
  // colon.
  for (char c : uri) {
    if (c == ':') return scheme;
    if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme.push_back(lowered(c));
  }
  return std::nullopt;
}

SchemeKind schemeKind(std::string_view scheme) {
  if (contains(kShown, scheme)) return SchemeKind::Shown;
  if (contains(kDirect, scheme)) return SchemeKind::Direct;
  return SchemeKind::Asks;
}

ExternalLinkQuestion externalLinkQuestion(std::string_view scheme, std::string_view program) {
  return ExternalLinkQuestion{
      .title = std::string(tr("Link to another program")),
      .message = fillText(tr("Open this {0}: link with {1}?"), {scheme, program}),
      .detail = fillText(tr("Your answer holds for {0}: links until Trellune is closed."), {scheme}),
      .open = std::string(tr("_Open")),
      .cancel = std::string(tr("_Cancel")),
  };
}

void ExternalLinks::userActed(const std::string& view, std::uint32_t time) {
  View& state = views_[view];
  // Time 0 is never taken for a repeat, so each press without a time counts as a new action.
  if (time != 0 && time == state.lastPress) return;
  state.lastPress = time;
  ++state.action;
}

LinkDecision ExternalLinks::decide(const std::string& view, const LinkNavigation& navigation) {
  const auto scheme = uriScheme(navigation.uri);
  // An address without a scheme is not for another program; the engine
  // deals with it as with any other it cannot load.
  if (!scheme || schemeKind(*scheme) == SchemeKind::Shown) return {};
  // The reason is only a view, which is sound because every caller passes a string literal.
  auto dropped = [&](std::string_view reason) { return LinkDecision{LinkOutcome::Dropped, *scheme, reason}; };

  if (navigation.redirect) return dropped("a redirect is never handed to another program");
  if (!navigation.userGesture) return dropped("it was not made by the user's action");
  View& state = views_[view];
  if (state.asking) return dropped("a question about another link is open");
  // usedAction starts empty and so differs from action 0: a view with no recorded press can still
  // open one link that the engine marks as a user gesture.
  if (state.usedAction == state.action) return dropped("the user's action already opened a link");
  const auto known = answers_.find(*scheme);
  // This comes before the action is spent, so a declined scheme leaves the same press free for
  // another link.
  if (known != answers_.end() && !known->second) return dropped("the user declined links of this kind");

  // Spent before the answer is known: cancelling the question does not give the press back.
  state.usedAction = state.action;
  // A stored refusal has already returned, so any known answer here is a yes.
  if (schemeKind(*scheme) == SchemeKind::Direct || known != answers_.end()) return {LinkOutcome::Open, *scheme, {}};
  state.asking = true;
  return {LinkOutcome::Ask, *scheme, {}};
}

void ExternalLinks::answered(std::string_view scheme, bool open) {
  answers_.insert_or_assign(std::string(scheme), open);
}

void ExternalLinks::questionClosed(const std::string& view) {
  // Looks the view up without creating it, as it may have been forgotten while its question was
  // open.
  if (auto it = views_.find(view); it != views_.end()) it->second.asking = false;
}

// Only the view's state goes; the answers by scheme remain for other views.
void ExternalLinks::forget(const std::string& view) { views_.erase(view); }

}  // namespace trellune
