// When a page may open a dialog that its script asks for (a download's save
// dialog, the print dialog). A page that asks again and again cannot keep
// the user in dialogs: once the user has cancelled three of one document's
// dialogs in a row, that document opens no more until the user next acts in
// the page (a click or a key press in its web view). Plain decisions; no
// GLib. Each kind of dialog keeps a gate of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace trellune {

// The document that asks: its web view's label (empty: none) and that web
// view's document count when it asked.
struct AskingDocument {
  std::string webview;
  std::uint64_t document = 0;
};

class DialogGate {
 public:
  static constexpr int kCancelsInRow = 3;

  enum class Verdict {
    Ask,          // the dialog opens
    RefuseFirst,  // refused without a dialog, the first since the gate closed: say so once
    Refuse,       // refused without a dialog, silently
  };

  // `from` is about to open the dialog. One without a web view always may.
  Verdict ask(const AskingDocument& from);
  // The user answered a dialog of `from`: cancelled it, or accepted it
  // (which ends the row of cancels).
  void cancelled(const AskingDocument& from);
  void accepted(const AskingDocument& from);
  // The user clicked or pressed a key in the web view: its current document
  // may ask again; the row of cancels goes on, so one more cancel closes the
  // gate again.
  void acted(std::string_view webview);
  // The web view went.
  void forget(std::string_view webview);

 private:
  struct Row {
    std::uint64_t document = 0;
    int cancels = 0;      // in a row, since the last accepted dialog
    bool closed = false;  // no dialog until the user acts
    bool told = false;    // a refusal since the gate closed was said
  };
  // The row of `from`'s document: a new one for a later document; none for
  // a document older than the one counted, or for no web view.
  Row* rowOf(const AskingDocument& from);

  std::map<std::string, Row, std::less<>> rows_;  // by web view label
};

}  // namespace trellune
