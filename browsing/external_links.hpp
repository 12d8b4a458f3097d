// Which navigations of a web view leave it for another program: an address
// of a kind the engine cannot show (a mail address, a phone number, a
// program's own links) is never shown in the view, but handed to the
// desktop's handler for its scheme, and only when the user's own action made
// it, once per action. Mail, phone and message addresses go at once; any
// other scheme asks the user first, and the answer holds for that scheme
// until the shell exits. No GTK: the web view's side reports the user's
// presses and the engine's navigations, and does what the decision says.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trellune {

// The scheme of an absolute address, in lower case ("mailto" for
// "MailTo:ann@example.org"); none when `uri` does not start with one.
std::optional<std::string> uriScheme(std::string_view uri);

enum class SchemeKind {
  Shown,   // the engine shows it: the web's own schemes and the shell's
  Direct,  // another program's, opened without a question (mailto, tel, sms, callto)
  Asks,    // another program's, opened once the user agrees
};

SchemeKind schemeKind(std::string_view scheme);

// One navigation of a frame of the view, as the engine reports it.
struct LinkNavigation {
  std::string_view uri;
  bool userGesture = false;  // the engine says the user's action made it
  bool redirect = false;     // a server's or a document's redirect
};

enum class LinkOutcome {
  Show,     // not for another program: the navigation goes on
  Open,     // stopped; the scheme's handler opens it now
  Ask,      // stopped; the user is asked first (then `answered`)
  Dropped,  // stopped; nothing opens (`reason` says why)
};

struct LinkDecision {
  LinkOutcome outcome = LinkOutcome::Show;
  std::string scheme;       // of a navigation that is not shown
  std::string_view reason;  // of a dropped one, for the log
};

// The question's texts, in the desktop's language.
struct ExternalLinkQuestion {
  std::string title;
  std::string message;  // names the scheme and the program
  std::string detail;   // how long the answer holds
  std::string open;     // button labels, with mnemonics
  std::string cancel;
};

ExternalLinkQuestion externalLinkQuestion(std::string_view scheme, std::string_view program);

// The decisions of every web view of the shell, by web view label.
class ExternalLinks {
 public:
  // A key or a button pressed in the view at `time` (the event's time, in
  // milliseconds; 0 when it has none): the user's next action begins. A
  // press with the same time as the last one is that same press again (the
  // view hands a key that the page let go back to the window as a copy).
  void userActed(const std::string& view, std::uint32_t time);
  // What becomes of `navigation`. An Open or an Ask uses up the user's
  // action: until the next one, nothing else of the view is opened.
  LinkDecision decide(const std::string& view, const LinkNavigation& navigation);
  // The user's answer to the question about `scheme`, kept for the next
  // link of that scheme in any view.
  void answered(std::string_view scheme, bool open);
  // The view's question closed, answered or not.
  void questionClosed(const std::string& view);
  // The view is gone.
  void forget(const std::string& view);

 private:
  struct View {
    std::uint64_t action = 0;                 // counts the user's presses
    std::uint32_t lastPress = 0;              // the time of the last one
    std::optional<std::uint64_t> usedAction;  // the one that last opened or asked
    bool asking = false;
  };

  std::map<std::string, View, std::less<>> views_;
  std::map<std::string, bool, std::less<>> answers_;  // by scheme: open or not
};

}  // namespace trellune
